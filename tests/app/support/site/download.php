<?php
header('Content-Type: application/zip');
header('Content-Disposition: attachment; filename="data.zip"');
echo "PK\x03\x04fixture bytes\x00\xff";
