<?php
include './part.php';
session_start();
if (preg_match('#^/hello/(\w+)$#', $_SERVER['PATH_INFO'] ?? '', $route)) {
    echo greeting($route[1]);
    exit;
}
?><!doctype html>
<html><head><meta charset="utf-8"><title>Fixture site</title><link rel="stylesheet" href="style.css"></head>
<body>
<h1 id="title">Fixture site</h1>
<p id="who"><?= isset($_SESSION['user']) ? 'Logged in as ' . htmlspecialchars($_SESSION['user']) : 'Not logged in' ?></p>
<p><a id="other" href="other.php?x=1">Other page</a> <a id="download" href="download.php">Download</a></p>
<p><img id="pic" src="pic.png" alt="picture"></p>
<form id="login" method="post" action="login.php"><input name="user" value="Ann"> <button id="go">Log in</button></form>
<p id="answer"></p>
<script>
function ask() {
  return fetch('api.php', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify({n: 20})})
    .then((r) => r.json())
    .then((j) => { document.getElementById('answer').textContent = 'sum ' + j.sum; });
}
</script>
</body></html>
