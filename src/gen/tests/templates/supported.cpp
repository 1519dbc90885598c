// Folds one extension into the flag; a false result sticks.
supported = supported && IsSupported(gpu_profile, $ext$);
