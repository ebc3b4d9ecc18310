<?php
header('Content-Type: text/html; charset=UTF-8');
$name = isset($_GET['name']) ? htmlspecialchars($_GET['name']) : 'guest';
echo "<html><body><h1>Hello, $name</h1><p>" . date('Y-m-d') . "</p></body></html>\n";
