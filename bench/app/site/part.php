<?php
// One of the answers fetches.php asks for twenty times at once.
header('Content-Type: application/json');
echo json_encode(['part' => (int) ($_GET['i'] ?? 0)]);
