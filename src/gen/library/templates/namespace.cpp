namespace $name$ {
$body$
} // namespace $name$
