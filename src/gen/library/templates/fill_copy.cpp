// Copies arrays, which cannot be assigned; the size is in bytes.
std::memcpy($target$, $value$, $size$);
