<?php
session_start();
$_SESSION['user'] = $_POST['user'] ?? '?';
header('Location: http://' . $_SERVER['HTTP_HOST'] . '/index.php');
