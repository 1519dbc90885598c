        }
        return result;
    } catch (...) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
}

