<?php
session_start();
echo '<p id="other">Other page, x=', htmlspecialchars($_GET['x'] ?? ''), ', ',
    isset($_SESSION['user']) ? 'session of ' . htmlspecialchars($_SESSION['user']) : 'no session', '</p>';
