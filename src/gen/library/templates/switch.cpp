// Emits a switch on sType under any, and a bare use of p under none.
$?any$
switch (p->sType) {
    $cases$
    default: break;
}
$/any$
$?none$
(void)p;
$/none$
