// Emits one structure type with the comma that separates array elements.
$stype$,
