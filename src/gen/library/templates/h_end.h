#ifdef __cplusplus
}
#endif

#endif // VULKAN_PROFILES_H_
