// The trailing comma lets entries follow one another in the array.
VkExtensionProperties{ $name$, $version$ },
