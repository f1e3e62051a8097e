<?php
// A page of one colour that is all one link, to the same page in the other colour.
$c = ($_GET['c'] ?? 'a') === 'a' ? 'a' : 'b';
$colour = $c === 'a' ? '#c03030' : '#30a040';
$next = $c === 'a' ? 'b' : 'a';
echo "<!DOCTYPE html><title>link $c</title><body style='margin:0;background:$colour'>",
     "<a href='screen_link.php?c=$next' style='display:block;width:100vw;height:100vh;color:#fff'>page $c</a>";
