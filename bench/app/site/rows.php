<?php
// About 10 MB of rows, each about 77 bytes ending in <br>.
for ($i = 0; $i < 136000; $i++) echo 'Row ', str_pad($i, 6, '0', STR_PAD_LEFT), ': some output text of a script to fill the row to its width<br>', "\n";
