<?php
// A page of the post: the query's name, greeted. Any PHP of Debian's
// php-cgi runs here; the post answers with what the page prints.
$name = isset($_GET['name']) && $_GET['name'] !== '' ? $_GET['name'] : 'world';
header('Content-Type: text/plain; charset=UTF-8');
echo 'Привет, ' . htmlspecialchars($name) . '! PHP ' . PHP_VERSION . "\n";
