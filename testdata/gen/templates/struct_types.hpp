// $comment$
namespace $namespace$ {

static const VkStructureType $array$[] = {
    $types$
};

$functions$
}  // namespace $namespace$
