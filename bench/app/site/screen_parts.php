<?php
// The page of twenty parts (7 stylesheets, 7 scripts, 6 pictures, each asked under an
// address of its own so that none comes from a cache), one colour, all one link to the
// same page in the other colour.
$c = ($_GET['c'] ?? 'a') === 'a' ? 'a' : 'b';
$colour = $c === 'a' ? '#c03030' : '#30a040';
$next = $c === 'a' ? 'b' : 'a';
$fresh = str_replace('.', '', (string) microtime(true));
echo "<!DOCTYPE html><html><head><meta charset='utf-8'><title>parts $c</title>";
for ($i = 0; $i < 7; $i++) echo "<link rel='stylesheet' href='style$i.css?$fresh'>";
echo "</head><body style='margin:0;background:$colour'>";
for ($i = 0; $i < 7; $i++) echo "<script src='script$i.js?$fresh'></script>";
echo "<a href='screen_parts.php?c=$next' style='display:block;width:100vw;height:100vh;color:#fff'>page $c";
for ($i = 0; $i < 6; $i++) echo "<img src='picture$i.png?$fresh' alt='' width='1' height='1'>";
echo "</a></body></html>";
