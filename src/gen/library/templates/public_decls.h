// Gives an application the C interface for asking what a Vulkan profile requires, testing whether
// an instance or device meets it, and creating either with the profile's requirements enabled.
// Calls reach Vulkan through a VpFunctions_T table, filled by linked prototypes, by
// VpFunctionsCreateInfo or by the two vpInitialize functions. The global load comes first, then
// instance creation, then the instance load, because device queries need pointers found through an
// instance. VP_USE_OBJECT changes the signatures through the VP_OBJECT macros, so files that share
// these declarations must agree on it.
#define VP_HEADER_VERSION_COMPLETE VK_MAKE_API_VERSION(0, 2, 0, VK_HEADER_VERSION)

// The size includes the terminating null, so a name holds at most 255 characters.
#define VP_MAX_PROFILE_NAME_SIZE 256U

// Identifies a profile by name and revision. The implementation looks a description up by name
// alone and compares the revision separately in the device support check.
typedef struct VpProfileProperties {
    char        profileName[VP_MAX_PROFILE_NAME_SIZE];
    uint32_t    specVersion;
} VpProfileProperties;

// Names one block, or variant, of a profile. For vpCreateDevice an empty blockName selects the
// single-variant entries of the whole profile, and a filled one selects the variants of that name.
// The support queries return the same type to tell which variants passed or failed.
typedef struct VpBlockProperties {
    VpProfileProperties profiles;
    uint32_t apiVersion;
    char blockName[VP_MAX_PROFILE_NAME_SIZE];
} VpBlockProperties;

typedef struct VpVideoProfileProperties {
    char name[VP_MAX_PROFILE_NAME_SIZE];
} VpVideoProfileProperties;

typedef enum VpInstanceCreateFlagBits {
    // Keeps the enum 32 bits wide, matching VkFlags; it is not a flag to pass.
    VP_INSTANCE_CREATE_FLAG_BITS_MAX_ENUM = 0x7FFFFFFF
} VpInstanceCreateFlagBits;
typedef VkFlags VpInstanceCreateFlags;

// Extends VkInstanceCreateInfo with profiles to enable, whole or by block; both lists go through
// GatherBlocks together. pCreateInfo may be null, in which case vpCreateInstance starts from an
// empty structure.
typedef struct VpInstanceCreateInfo {
    const VkInstanceCreateInfo* pCreateInfo;
    VpInstanceCreateFlags       flags;
    uint32_t                    enabledFullProfileCount;
    const VpProfileProperties*  pEnabledFullProfiles;
    uint32_t                    enabledProfileBlockCount;
    const VpBlockProperties*    pEnabledProfileBlocks;
} VpInstanceCreateInfo;

typedef enum VpDeviceCreateFlagBits {
    VP_DEVICE_CREATE_DISABLE_ROBUST_BUFFER_ACCESS_BIT = 0x0000001,
    VP_DEVICE_CREATE_DISABLE_ROBUST_IMAGE_ACCESS_BIT = 0x0000002,
    // Both bits together: 0x1 | 0x2 gives 0x3.
    VP_DEVICE_CREATE_DISABLE_ROBUST_ACCESS =
        VP_DEVICE_CREATE_DISABLE_ROBUST_BUFFER_ACCESS_BIT | VP_DEVICE_CREATE_DISABLE_ROBUST_IMAGE_ACCESS_BIT,
    VP_DEVICE_CREATE_FLAG_BITS_MAX_ENUM = 0x7FFFFFFF
} VpDeviceCreateFlagBits;
typedef VkFlags VpDeviceCreateFlags;

// Unlike in the instance structure, pCreateInfo is required here, since a device needs its queue
// descriptions: vpCreateDevice returns VK_ERROR_UNKNOWN when it is null.
typedef struct VpDeviceCreateInfo {
    const VkDeviceCreateInfo*   pCreateInfo;
    VpDeviceCreateFlags         flags;
    uint32_t                    enabledFullProfileCount;
    const VpProfileProperties*  pEnabledFullProfiles;
    uint32_t                    enabledProfileBlockCount;
    const VpBlockProperties*    pEnabledProfileBlocks;
} VpDeviceCreateInfo;

// The Vulkan macro makes VpFunctions a pointer to struct VpFunctions_T. C code can only carry it
// as an opaque handle, as the struct body below is seen by C++ alone.
VK_DEFINE_HANDLE(VpFunctions)
typedef VpFunctions VpCapabilities;

typedef enum VpFunctionsCreateFlagBits {
    VP_FUNCTIONS_CREATE_FLAG_BITS_MAX_ENUM = 0x7FFFFFFF
} VpFunctionsCreateFlagBits;
typedef VkFlags VpFunctionsCreateFlags;

typedef enum VpInstanceFunctionsLoadFlagBits {
    // Allows a fall back to the KHR-suffixed names of the physical device queries, which a Vulkan
    // 1.0 instance offers through VK_KHR_get_physical_device_properties2.
    VP_INSTANCE_FUNCTIONS_LOAD_KHR_GET_PHYSICAL_DEVICE_PROPERTIES2_BIT = 0x00000001,
    // Keeps pointers that are already set, such as those from linked prototypes or from
    // VpFunctionsCreateInfo, and loads just the null ones.
    VP_INSTANCE_FUNCTIONS_LOAD_MISSING_ONLY_BIT = 0x00000002,
    VP_INSTANCE_FUNCTIONS_LOAD_FLAG_BITS_MAX_ENUM = 0x7FFFFFFF
} VpInstanceFunctionsLoadFlagBits;
typedef VkFlags VpInstanceFunctionsLoadFlags;

#ifdef __cplusplus
// The Vulkan entry points that the library calls. A null pointer means not loaded, so code that is
// about to call one first checks it, through validate() or directly.
struct VpFunctions_T {
    PFN_vkGetInstanceProcAddr GetInstanceProcAddr = nullptr;
    // May stay null: a Vulkan 1.0 loader has no such function, and the instance support check then
    // assumes version 1.0.
    PFN_vkEnumerateInstanceVersion EnumerateInstanceVersion = nullptr;
    PFN_vkEnumerateInstanceExtensionProperties EnumerateInstanceExtensionProperties = nullptr;
    PFN_vkEnumerateDeviceExtensionProperties EnumerateDeviceExtensionProperties = nullptr;
    PFN_vkGetPhysicalDeviceFeatures2 GetPhysicalDeviceFeatures2 = nullptr;
    PFN_vkGetPhysicalDeviceProperties2 GetPhysicalDeviceProperties2 = nullptr;
    PFN_vkGetPhysicalDeviceFormatProperties2 GetPhysicalDeviceFormatProperties2 = nullptr;
    PFN_vkGetPhysicalDeviceQueueFamilyProperties2 GetPhysicalDeviceQueueFamilyProperties2 = nullptr;
    PFN_vkCreateInstance CreateInstance = nullptr;
    PFN_vkCreateDevice CreateDevice = nullptr;

    // Returns the default table, built on the first call and kept until the program ends. It comes
    // back by reference so the vpInitialize functions can fill it in place; do that before other
    // threads use it, as no lock guards later writes.
    static VpFunctions_T& Get() {
        static VpFunctions_T table;
        return table;
    }

    // With prototypes available the pointers come straight from the linked Vulkan loader, so the
    // table works without an initialise call. With VK_NO_PROTOTYPES defined they stay null until a
    // load function or vpCreateFunctions sets them.
    VpFunctions_T() {
#ifndef VK_NO_PROTOTYPES
        GetInstanceProcAddr = vkGetInstanceProcAddr;
        EnumerateInstanceVersion = vkEnumerateInstanceVersion;
        EnumerateInstanceExtensionProperties = vkEnumerateInstanceExtensionProperties;
        EnumerateDeviceExtensionProperties = vkEnumerateDeviceExtensionProperties;
        GetPhysicalDeviceFeatures2 = vkGetPhysicalDeviceFeatures2;
        GetPhysicalDeviceProperties2 = vkGetPhysicalDeviceProperties2;
        GetPhysicalDeviceFormatProperties2 = vkGetPhysicalDeviceFormatProperties2;
        GetPhysicalDeviceQueueFamilyProperties2 = vkGetPhysicalDeviceQueueFamilyProperties2;
        CreateInstance = vkCreateInstance;
        CreateDevice = vkCreateDevice;
#endif
    }

    // Checks the three pointers needed before an instance exists and, with full_init, the four
    // physical device queries as well. EnumerateInstanceVersion,
    // EnumerateDeviceExtensionProperties and CreateDevice are left out, so code that calls them
    // tests them itself.
    VkResult validate(bool full_init = false) const {
        if (EnumerateInstanceExtensionProperties == nullptr || CreateInstance == nullptr || GetInstanceProcAddr == nullptr)
            return VK_ERROR_INITIALIZATION_FAILED;
        if (full_init && (GetPhysicalDeviceFeatures2 == nullptr || GetPhysicalDeviceProperties2 == nullptr ||
                          GetPhysicalDeviceFormatProperties2 == nullptr || GetPhysicalDeviceQueueFamilyProperties2 == nullptr))
            return VK_ERROR_INITIALIZATION_FAILED;
        return VK_SUCCESS;
    }
};
#endif

// Pointers for vpCreateFunctions to place in a new table; a null field keeps the value the table's
// constructor gave it.
typedef struct VpFunctionsCreateInfo {
    VpFunctionsCreateFlags flags;
    PFN_vkGetInstanceProcAddr GetInstanceProcAddr;
    PFN_vkEnumerateInstanceVersion EnumerateInstanceVersion;
    PFN_vkEnumerateInstanceExtensionProperties EnumerateInstanceExtensionProperties;
    PFN_vkEnumerateDeviceExtensionProperties EnumerateDeviceExtensionProperties;
    PFN_vkCreateInstance CreateInstance;
    PFN_vkCreateDevice CreateDevice;
    PFN_vkGetPhysicalDeviceFeatures2 GetPhysicalDeviceFeatures2;
    PFN_vkGetPhysicalDeviceProperties2 GetPhysicalDeviceProperties2;
    PFN_vkGetPhysicalDeviceFormatProperties2 GetPhysicalDeviceFormatProperties2;
    PFN_vkGetPhysicalDeviceQueueFamilyProperties2 GetPhysicalDeviceQueueFamilyProperties2;
} VpFunctionsCreateInfo;

// With VP_USE_OBJECT defined before the include, every function below takes the function table first (null: the
// default table), and tables are made with vpCreateFunctions.
#ifdef VP_USE_OBJECT
#define VP_OBJECT_PARAM VpFunctions functions,
// Carries its own comma, so an argument list that starts with it stays valid when the macro
// expands to nothing.
#define VP_OBJECT_ARG functions,
// Picks the caller's table, or the shared default for a null handle. The result is an lvalue,
// which lets the initialise functions write to the chosen table.
#define VP_OBJECT_TABLE (functions != nullptr ? *functions : VpFunctions_T::Get())
#define VP_OBJECT_UNUSED (void)functions;

// On a validation error *pFunctions still holds the new table, which the caller must release with
// vpDestroyFunctions.
VPAPI_ATTR VkResult vpCreateFunctions(const VpFunctionsCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator,
                                      VpFunctions* pFunctions);

VPAPI_ATTR void vpDestroyFunctions(VpFunctions functions, const VkAllocationCallbacks* pAllocator);
#else
#define VP_OBJECT_PARAM
#define VP_OBJECT_ARG
// Calls share one table in this mode, so a load for one instance changes what later calls use for
// another.
#define VP_OBJECT_TABLE VpFunctions_T::Get()
#define VP_OBJECT_UNUSED
#endif

VPAPI_ATTR VkResult vpInitializeGlobalFunctions(VP_OBJECT_PARAM PFN_vkGetInstanceProcAddr GetInstanceProcAddr);

// Call it once an instance exists; vpCreateInstance already does so for the instances it makes.
VPAPI_ATTR VkResult vpInitializeInstanceFunctions(VP_OBJECT_PARAM VkInstance instance, VpInstanceFunctionsLoadFlags flags);

VPAPI_ATTR VkResult vpGetProfiles(VP_OBJECT_PARAM uint32_t* pPropertyCount, VpProfileProperties* pProperties);

VPAPI_ATTR VkResult vpGetProfileRequiredProfiles(VP_OBJECT_PARAM const VpProfileProperties* pProfile, uint32_t* pPropertyCount,
                                                 VpProfileProperties* pProperties);

// Returns 0 for failure, as there is no VkResult to carry it.
VPAPI_ATTR uint32_t vpGetProfileAPIVersion(VP_OBJECT_PARAM const VpProfileProperties* pProfile);

VPAPI_ATTR VkResult vpGetProfileFallbacks(VP_OBJECT_PARAM const VpProfileProperties* pProfile, uint32_t* pPropertyCount,
                                          VpProfileProperties* pProperties);

VPAPI_ATTR VkResult vpHasMultipleVariantsProfile(VP_OBJECT_PARAM const VpProfileProperties* pProfile, VkBool32* pHasMultipleVariants);

VPAPI_ATTR VkResult vpGetInstanceProfileSupport(VP_OBJECT_PARAM const char* pLayerName, const VpProfileProperties* pProfile,
                                                VkBool32* pSupported);

VPAPI_ATTR VkResult vpGetInstanceProfileVariantsSupport(VP_OBJECT_PARAM const char* pLayerName, const VpProfileProperties* pProfile,
                                                        VkBool32* pSupported, uint32_t* pPropertyCount,
                                                        VpBlockProperties* pProperties);

VPAPI_ATTR VkResult vpCreateInstance(VP_OBJECT_PARAM const VpInstanceCreateInfo* pCreateInfo, const VkAllocationCallbacks* pAllocator,
                                     VkInstance* pInstance);

VPAPI_ATTR VkResult vpGetPhysicalDeviceProfileSupport(VP_OBJECT_PARAM VkInstance instance, VkPhysicalDevice physicalDevice,
                                                      const VpProfileProperties* pProfile, VkBool32* pSupported);

VPAPI_ATTR VkResult vpGetPhysicalDeviceProfileVariantsSupport(VP_OBJECT_PARAM VkInstance instance, VkPhysicalDevice physicalDevice,
                                                              const VpProfileProperties* pProfile, VkBool32* pSupported,
                                                              uint32_t* pPropertyCount, VpBlockProperties* pProperties);

VPAPI_ATTR VkResult vpCreateDevice(VP_OBJECT_PARAM VkPhysicalDevice physicalDevice, const VpDeviceCreateInfo* pCreateInfo,
                                   const VkAllocationCallbacks* pAllocator, VkDevice* pDevice);

VPAPI_ATTR VkResult vpGetProfileInstanceExtensionProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                            uint32_t* pPropertyCount, VkExtensionProperties* pProperties);

VPAPI_ATTR VkResult vpGetProfileDeviceExtensionProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                          uint32_t* pPropertyCount, VkExtensionProperties* pProperties);

VPAPI_ATTR VkResult vpGetProfileFeatures(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName, void* pNext);

VPAPI_ATTR VkResult vpGetProfileFeatureStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                      uint32_t* pStructureTypeCount, VkStructureType* pStructureTypes);

// With a null pBlockName this fails for a profile that has alternative variants.
VPAPI_ATTR VkResult vpGetProfileProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName, void* pNext);

VPAPI_ATTR VkResult vpGetProfilePropertyStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                       uint32_t* pStructureTypeCount, VkStructureType* pStructureTypes);

VPAPI_ATTR VkResult vpGetProfileQueueFamilyProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                      uint32_t* pPropertyCount, VkQueueFamilyProperties2KHR* pProperties);

VPAPI_ATTR VkResult vpGetProfileQueueFamilyStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                          uint32_t* pStructureTypeCount, VkStructureType* pStructureTypes);

VPAPI_ATTR VkResult vpGetProfileFormats(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                        uint32_t* pFormatCount, VkFormat* pFormats);

VPAPI_ATTR VkResult vpGetProfileFormatProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                 VkFormat format, void* pNext);

VPAPI_ATTR VkResult vpGetProfileFormatStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                     uint32_t* pStructureTypeCount, VkStructureType* pStructureTypes);

#ifdef VK_KHR_video_queue
VPAPI_ATTR VkResult vpGetProfileVideoProfiles(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                              uint32_t* pVideoProfileCount, VpVideoProfileProperties* pVideoProfiles);

VPAPI_ATTR VkResult vpGetProfileVideoProfileInfo(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                 uint32_t videoProfileIndex, VkVideoProfileInfoKHR* pVideoProfileInfo);

VPAPI_ATTR VkResult vpGetProfileVideoProfileInfoStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                               uint32_t videoProfileIndex, uint32_t* pStructureTypeCount,
                                                               VkStructureType* pStructureTypes);

VPAPI_ATTR VkResult vpGetProfileVideoCapabilities(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                  uint32_t videoProfileIndex, void* pNext);

VPAPI_ATTR VkResult vpGetProfileVideoCapabilityStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                              uint32_t videoProfileIndex, uint32_t* pStructureTypeCount,
                                                              VkStructureType* pStructureTypes);

VPAPI_ATTR VkResult vpGetProfileVideoFormatProperties(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                      uint32_t videoProfileIndex, uint32_t* pPropertyCount,
                                                      VkVideoFormatPropertiesKHR* pProperties);

VPAPI_ATTR VkResult vpGetProfileVideoFormatStructureTypes(VP_OBJECT_PARAM const VpProfileProperties* pProfile, const char* pBlockName,
                                                          uint32_t videoProfileIndex, uint32_t* pStructureTypeCount,
                                                          VkStructureType* pStructureTypes);
#endif  // VK_KHR_video_queue
