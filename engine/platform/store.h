#pragma once
// The persistent settings store: 32-bit integers under string keys. Every
// write is durable when it returns. Backends: SQLite natively, localStorage in
// the browser, memory in tests.
#include <cstdint>
#include <map>
#include <string>

#include "engine/core/engine.h"

namespace eng {

class SettingsStore : public Subsystem {
public:
    virtual bool Has(const std::string& key) const = 0;
    virtual int32_t GetInt(const std::string& key, int32_t defaultValue = 0) const = 0;
    virtual void SetInt(const std::string& key, int32_t value) = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    // Every key and value, sorted by key (for the state dump).
    virtual std::map<std::string, int32_t> All() const = 0;
    // Makes sure nothing is pending (a no-op for backends that write through).
    virtual void Flush() {}
};

class MemoryStore : public SettingsStore {
public:
    bool Has(const std::string& key) const override { return values_.count(key) != 0; }
    int32_t GetInt(const std::string& key, int32_t d = 0) const override {
        auto it = values_.find(key);
        return it == values_.end() ? d : it->second;
    }
    void SetInt(const std::string& key, int32_t v) override { values_[key] = v; }
    void DeleteKey(const std::string& key) override { values_.erase(key); }
    std::map<std::string, int32_t> All() const override { return values_; }

private:
    std::map<std::string, int32_t> values_;
};

// The store as the game reads it: the current engine's backend, a memory
// store when none was installed.
struct Prefs {
    static SettingsStore& Store();
    static bool HasKey(const std::string& k) { return Store().Has(k); }
    static int32_t GetInt(const std::string& k, int32_t d = 0) { return Store().GetInt(k, d); }
    static void SetInt(const std::string& k, int32_t v) { Store().SetInt(k, v); }
    static void DeleteKey(const std::string& k) { Store().DeleteKey(k); }
};

}  // namespace eng
