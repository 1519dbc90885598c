/* Emits one profile's presence macro and its name and version macros. */
$?guarded$
#if $conditions$
$/guarded$
#define $P$ 1
#define $UP$_NAME $name$
#define $UP$_SPEC_VERSION $spec_version$
#define $UP$_MIN_API_VERSION VK_MAKE_VERSION($major$, $minor$, $patch$)
$?guarded$
#endif
$/guarded$

