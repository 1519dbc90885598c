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

    // Profile files: read when the instance is created.
    VkResult LoadProfilesDatabase();
    VkResult LoadFile(const std::string &filename);
    void LogFoundProfiles();
    const Json::Value *FindRootFromProfileName(const std::string &profile_name) const;
    bool ReadProfileApiVersion();
    // Profiles applied to a device: at its first enumeration.
    VkResult LoadDevice(const char *device_name, PhysicalDeviceData *pdd);
    VkResult ReadProfile(const char *device_name, const Json::Value &root,
                         const std::vector<std::vector<std::string>> &capabilities, bool requested_profile,
                         bool enable_warnings);
    bool GetFormat(const char *device_name, bool enable_warnings, const Json::Value &formats,
                   const std::string &format_name, MapOfVkFormatProperties *dest, MapOfVkFormatProperties3 *dest3);
    bool GetQueueFamilyProperties(const char *device_name, const Json::Value &qf_props, QueueFamilyProperties *dest);
    bool OrderQueueFamilyProperties(ArrayOfVkQueueFamilyProperties *qfp);
    bool ReadVideoProfiles(const Json::Value &blocks, const std::vector<std::vector<std::string>> &capabilities,
                           bool enable_warnings);
    bool HasProfileFiles() const { return !profiles_file_roots_.empty(); }
    bool IsFormatExcluded(VkFormat format) const;
    bool IsExtensionExcluded(const char *extension) const;

  private:
    bool IsDefaultProfileName(const std::string &name) const { return name.empty() || name == "${VP_DEFAULT}"; }
    std::string ResolveProfileName(const std::string &name) const;
    const char *AcceptedSchemaBase(const std::string &schema, const char *tail) const;
    void CollectProfiles(const std::string &profile_name, std::vector<std::string> &path,
                         std::vector<std::string> &profiles);
    bool ReadCapabilityList(const std::string &profile_name, const Json::Value &list,
                            std::vector<std::vector<std::string>> *capabilities);
    bool ReadBlock(const char *device_name, const Json::Value &block, const std::string &block_name,
                   bool requested_profile, bool enable_warnings);
    bool ReadUint(const char *name, const Json::Value &parent, const char *member, uint32_t *out);
    bool ReadExtent(const char *name, const Json::Value &parent, const char *member, VkExtent3D *out);
    template <typename Lookup>
    bool ReadNamedFlags(const char *name, const Json::Value &parent, const char *member, uint64_t *flags,
                        Lookup lookup);
    VkResult Failure() const {
        return layer_settings.log.debug_fail_on_error ? VK_ERROR_INITIALIZATION_FAILED : VK_SUCCESS;
    }

  public:

