switch (p->sType) {
    $cases$
    default: break;
}
