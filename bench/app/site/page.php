<?php $title = 'Twenty parts'; ?><!doctype html>
<html><head><meta charset="utf-8"><title><?= $title ?></title>
<link rel="stylesheet" href="style0.css">
<link rel="stylesheet" href="style1.css">
<link rel="stylesheet" href="style2.css">
<link rel="stylesheet" href="style3.css">
<link rel="stylesheet" href="style4.css">
<link rel="stylesheet" href="style5.css">
<link rel="stylesheet" href="style6.css">
</head><body>
<h1 class="c1"><?= $title ?></h1>
<script src="script0.js"></script>
<script src="script1.js"></script>
<script src="script2.js"></script>
<script src="script3.js"></script>
<script src="script4.js"></script>
<script src="script5.js"></script>
<script src="script6.js"></script>
<img src="picture0.png" alt="">
<img src="picture1.png" alt="">
<img src="picture2.png" alt="">
<img src="picture3.png" alt="">
<img src="picture4.png" alt="">
<img src="picture5.png" alt="">
</body></html>
