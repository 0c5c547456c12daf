#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

// Class names as the registry knows them.
inline constexpr const char* touchBarClass = "TouchBar";
inline constexpr const char* touchBarItemClass = "TouchBarItem";

// Class methods looked up by class and selector name at run time, the way private
// interfaces are reached: a lookup answers an implementation, or nothing when the class
// has no such method. An implementation is called with the arguments its selector takes.
class ClassMethods {
public:
    template <typename... Args>
    void add(const std::string& className, const std::string& selector,
             std::type_identity_t<std::function<void(Args...)>> implementation)
    {
        methods[{className, selector}] = std::move(implementation);
    }
    void remove(const std::string& className, const std::string& selector) { methods.erase({className, selector}); }
    void clear() { methods.clear(); }

    // The implementation, or an empty function when the class lacks the method or the
    // method takes other arguments.
    template <typename... Args>
    std::function<void(Args...)> lookup(const std::string& className, const std::string& selector) const
    {
        const auto it = methods.find({className, selector});
        if (it == methods.end())
            return {};
        const auto* implementation = std::any_cast<std::function<void(Args...)>>(&it->second);
        return implementation ? *implementation : std::function<void(Args...)>();
    }

private:
    std::map<std::pair<std::string, std::string>, std::any> methods;
};

}  // namespace platform
