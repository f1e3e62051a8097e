<?php
// Leaves a mark when it runs: a request that must run nothing is checked by its absence.
file_put_contents(__DIR__ . '/ran.txt', $_SERVER['REQUEST_URI'] . "\n", FILE_APPEND);
echo 'marked';
