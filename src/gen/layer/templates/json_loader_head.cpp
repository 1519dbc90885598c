// JsonLoader: reads profile files into the data of a physical device.
class JsonLoader {
  public:
    JsonLoader() = default;
    JsonLoader(const JsonLoader &) = delete;
    JsonLoader &operator=(const JsonLoader &) = delete;

    static JsonLoader &Create() {
        auto &slot = map()[VK_NULL_HANDLE];
        slot.reset(new JsonLoader());
        return *slot;
    }
    static JsonLoader *Find(VkInstance instance) {
        const auto it = map().find(instance);
        return it == map().end() ? nullptr : it->second.get();
    }
    static void Store(VkInstance instance) {
        auto it = map().find(VK_NULL_HANDLE);
        if (it == map().end()) return;
        std::unique_ptr<JsonLoader> loader = std::move(it->second);
        map().erase(it);
        map()[instance] = std::move(loader);
    }
    static void Destroy(VkInstance instance) { map().erase(instance); }

    uint32_t GetProfileApiVersion() const { return profile_api_version_; }

    ProfileLayerSettings layer_settings{};
    // The device whose data the readers fill.
    PhysicalDeviceData *pdd_ = nullptr;

    struct Extension {
        std::string name;
        uint32_t specVersion;
    };
    enum class ExtensionSupport { UNSUPPORTED, EXCLUDED, SUPPORTED };

    bool WarnDuplicatedFeature(const Json::Value &parent);
    bool WarnDuplicatedProperty(const Json::Value &parent);
    bool GetFeature(const char *device_name, bool requested_profile, const Json::Value &features,
                    const std::string &name);
    bool GetProperty(const char *device_name, bool requested_profile, const Json::Value &props,
                     const std::string &name);
    void AddPromotedExtensions(uint32_t api_version);
    bool CheckVersionSupport(uint32_t version, const std::string &name);
    ExtensionSupport CheckExtensionSupport(const char *extension, const std::string &name);
    bool valid(ExtensionSupport support) const { return support != ExtensionSupport::UNSUPPORTED; }

