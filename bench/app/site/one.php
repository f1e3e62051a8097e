<?php echo "one line\n";
