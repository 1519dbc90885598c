// Emits one name and version pair for an initializer list.
VpProfileProperties{ $name$, $version$ },
