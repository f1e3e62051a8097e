<?php
// A page of one colour that is all one button, posting a form to the same page, which
// answers in the other colour.
$c = ($_POST['c'] ?? 'a') === 'a' ? 'a' : 'b';
$colour = $c === 'a' ? '#c03030' : '#30a040';
$next = $c === 'a' ? 'b' : 'a';
echo "<!DOCTYPE html><title>form $c</title><body style='margin:0'>",
     "<form method='post' action='screen_form.php'><input type='hidden' name='c' value='$next'>",
     "<button style='display:block;width:100vw;height:100vh;border:0;background:$colour;color:#fff'>page $c</button></form>";
