#ifdef $P$
namespace $ns$ {
$body$
} // namespace $ns$
#endif

