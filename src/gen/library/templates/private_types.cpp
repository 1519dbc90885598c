namespace detail {

// A formatted text in a buffer of its own.
struct FormattedString {
    char text[4096];
    const char* c_str() const { return text; }
};

VPAPI_ATTR FormattedString FormatString(const char* message, ...) {
    FormattedString result;

    assert(message != nullptr);
    assert(strlen(message) >= 1 && strlen(message) < sizeof(result.text));

    va_list list;

    va_start(list, message);
    std::vsnprintf(result.text, sizeof(result.text), message, list);
    va_end(list);

    return result;
}

// A growable array of trivially copyable elements, all the library needs of std::vector: the standard
// container headers alone take longer to compile than the whole library.
template <typename T>
class vpArray {
  public:
    vpArray() = default;
    explicit vpArray(std::size_t count, const T& value = T()) { resize(count, value); }
    vpArray(const T* first, const T* last) {
        for (; first != last; ++first) push_back(*first);
    }
    vpArray(const vpArray& other) { *this = other; }
    vpArray& operator=(const vpArray& other) {
        if (this != &other) {
            reserve(other.size_);
            if (other.size_ != 0) std::memcpy(static_cast<void*>(data_), other.data_, other.size_ * sizeof(T));
            size_ = other.size_;
        }
        return *this;
    }
    ~vpArray() { std::free(data_); }

    void push_back(const T& value) {
        if (size_ == capacity_) reserve(capacity_ == 0 ? 8 : capacity_ * 2);
        data_[size_++] = value;
    }
    void resize(std::size_t count, const T& value = T()) {
        reserve(count);
        for (std::size_t i = size_; i < count; ++i) data_[i] = value;
        size_ = count;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

  private:
    void reserve(std::size_t count) {
        if (count <= capacity_) return;
        void* grown = std::realloc(static_cast<void*>(data_), count * sizeof(T));
        if (grown == nullptr) std::abort();  // out of memory, as an uncaught std::bad_alloc would end it
        data_ = static_cast<T*>(grown);
        capacity_ = count;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

template <typename T, std::size_t N>
constexpr uint32_t vpCountOf(const T (&)[N]) {
    return static_cast<uint32_t>(N);
}

template <typename T>
VPAPI_ATTR bool vpContains(const vpArray<T>& list, const T& value) {
    for (const T& element : list) {
        if (element == value) return true;
    }
    return false;
}

VPAPI_ATTR double vpAbs(double value) { return value < 0.0 ? -value : value; }

// The remainder of source by divisor, truncated like fmod; doubles too large to hold a fraction have none.
VPAPI_ATTR double vpRemainder(double source, double divisor) {
    const double quotient = source / divisor;
    if (quotient >= 9007199254740992.0 || quotient <= -9007199254740992.0) return 0.0;
    return source - static_cast<double>(static_cast<std::int64_t>(quotient)) * divisor;
}

VPAPI_ATTR const void* vpGetStructure(const void* pNext, VkStructureType type) {
    const VkBaseOutStructure* p = static_cast<const VkBaseOutStructure*>(pNext);
    while (p != nullptr) {
        if (p->sType == type) return p;
        p = p->pNext;
    }
    return nullptr;
}

VPAPI_ATTR void* vpGetStructure(void* pNext, VkStructureType type) {
    VkBaseOutStructure* p = static_cast<VkBaseOutStructure*>(pNext);
    while (p != nullptr) {
        if (p->sType == type) return p;
        p = p->pNext;
    }
    return nullptr;
}

VPAPI_ATTR VkBaseOutStructure* vpExtractStructure(VkPhysicalDeviceFeatures2KHR* pFeatures, VkStructureType structureType) {
    if (structureType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2_KHR) {
        return nullptr;
    }

    VkBaseOutStructure* current = reinterpret_cast<VkBaseOutStructure*>(pFeatures);
    VkBaseOutStructure* previous = nullptr;
    VkBaseOutStructure* found = nullptr;

    while (current != nullptr) {
        if (structureType == current->sType) {
            found = current;
            if (previous != nullptr) {
                previous->pNext = current->pNext;
            }
            current = nullptr;
        } else {
            previous = current;
            current = current->pNext;
        }
    }

    if (found != nullptr) {
        found->pNext = nullptr;
    }
    return found;
}

VPAPI_ATTR void GatherStructureTypes(vpArray<VkStructureType>& structureTypes, VkBaseOutStructure* pNext) {
    while (pNext) {
        if (!vpContains(structureTypes, pNext->sType)) {
            structureTypes.push_back(pNext->sType);
        }
        pNext = pNext->pNext;
    }
}

// A device value of 0 is a multiple of nothing but 0 itself.
VPAPI_ATTR bool isMultiple(double source, double multiple) {
    if (multiple == 0.0) return source == 0.0;
    double mod = vpRemainder(source, multiple);
    return vpAbs(mod) < 0.0001;
}

template <typename T, typename U>
VPAPI_ATTR bool isMultipleInt(T source, U multiple) {
    if (multiple == 0) return source == 0;
    return (source % multiple) == 0;
}

VPAPI_ATTR bool isPowerOfTwo(double source) {
    double mod = vpRemainder(source, 1.0);
    if (vpAbs(mod) >= 0.0001) return false;

    std::uint64_t value = static_cast<std::uint64_t>(vpAbs(source));
    return ((value & (value - 1)) == 0);
}

using PFN_vpStructFiller = void(*)(VkBaseOutStructure* p);
using PFN_vpStructComparator = bool(*)(VkBaseOutStructure* p);
using PFN_vpStructChainerCb = void(*)(VkBaseOutStructure* p, void* pUser);
using PFN_vpStructChainer = void(*)(VkBaseOutStructure* p, void* pUser, PFN_vpStructChainerCb pfnCb);
using PFN_vpStructArrayChainerCb = void(*)(uint32_t count, VkBaseOutStructure* p, void* pUser);
using PFN_vpStructArrayChainer = void(*)(uint32_t count, VkBaseOutStructure* p, void* pUser, PFN_vpStructArrayChainerCb pfnCb);

struct VpFeatureDesc {
    PFN_vpStructFiller              pfnFiller;
    PFN_vpStructComparator          pfnComparator;
};

struct VpPropertyDesc {
    PFN_vpStructFiller              pfnFiller;
    PFN_vpStructComparator          pfnComparator;
};

struct VpQueueFamilyDesc {
    PFN_vpStructFiller              pfnFiller;
    PFN_vpStructComparator          pfnComparator;
};

struct VpFormatDesc {
    VkFormat                        format;
    PFN_vpStructFiller              pfnFiller;
    PFN_vpStructComparator          pfnComparator;
};

struct VpStructChainerDesc {
    PFN_vpStructChainer             pfnFeature;
    PFN_vpStructChainer             pfnProperty;
    PFN_vpStructArrayChainer        pfnQueueFamily;
    PFN_vpStructChainer             pfnFormat;
};

struct VpVideoProfileInfoDesc {
    PFN_vpStructFiller              pfnFiller;
    PFN_vpStructComparator          pfnComparator;
};

struct VpVideoCapabilityDesc {
    PFN_vpStructFiller              pfnFiller;
    PFN_vpStructComparator          pfnComparator;
};

struct VpVideoFormatDesc {
    PFN_vpStructFiller              pfnFiller;
    PFN_vpStructComparator          pfnComparator;
};

struct VpVideoProfileStructChainerDesc {
    PFN_vpStructChainer             pfnInfo;
    PFN_vpStructChainer             pfnCapability;
    PFN_vpStructArrayChainer        pfnFormat;
};

struct VpVideoProfileDesc {
    VpVideoProfileProperties properties;

    uint32_t infoStructTypeCount;
    const VkStructureType* pInfoStructTypes;
    VpVideoProfileInfoDesc info;

    uint32_t capabilityStructTypeCount;
    const VkStructureType* pCapabilityStructTypes;
    VpVideoCapabilityDesc capability;

    uint32_t formatStructTypeCount;
    const VkStructureType* pFormatStructTypes;
    uint32_t formatCount;
    const VpVideoFormatDesc* pFormats;

    VpVideoProfileStructChainerDesc chainers;
};

struct VpVariantDesc {
    char blockName[VP_MAX_PROFILE_NAME_SIZE];

    uint32_t instanceExtensionCount;
    const VkExtensionProperties* pInstanceExtensions;

    uint32_t deviceExtensionCount;
    const VkExtensionProperties* pDeviceExtensions;

    uint32_t featureStructTypeCount;
    const VkStructureType* pFeatureStructTypes;
    VpFeatureDesc feature;

    uint32_t propertyStructTypeCount;
    const VkStructureType* pPropertyStructTypes;
    VpPropertyDesc property;

    uint32_t queueFamilyStructTypeCount;
    const VkStructureType* pQueueFamilyStructTypes;
    uint32_t queueFamilyCount;
    const VpQueueFamilyDesc* pQueueFamilies;

    uint32_t formatStructTypeCount;
    const VkStructureType* pFormatStructTypes;
    uint32_t formatCount;
    const VpFormatDesc* pFormats;

    VpStructChainerDesc chainers;

    uint32_t videoProfileCount;
    const VpVideoProfileDesc* pVideoProfiles;
};

struct VpCapabilitiesDesc {
    uint32_t variantCount;
    const VpVariantDesc* pVariants;
};

struct VpProfileDesc {
    VpProfileProperties props;
    uint32_t minApiVersion;

    const VpVariantDesc* pMergedCapabilities;

    uint32_t requiredProfileCount;
    const VpProfileProperties* pRequiredProfiles;

    uint32_t requiredCapabilityCount;
    const VpCapabilitiesDesc* pRequiredCapabilities;

    uint32_t fallbackCount;
    const VpProfileProperties* pFallbacks;
};

template <typename T>
VPAPI_ATTR bool vpCheckFlags(const T& actual, const uint64_t expected) {
    return (actual & expected) == expected;
}
