// Runs the inserted checks only when `supported` has ended up false.
if (!supported) {
    $checks$
}
