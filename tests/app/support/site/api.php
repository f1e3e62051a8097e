<?php
header('Content-Type: application/json');
$in = json_decode(file_get_contents('php://input'), true);
echo json_encode(['sum' => ($in['n'] ?? 0) + 22]);
