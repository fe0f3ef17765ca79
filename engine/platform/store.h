#pragma once
// The persistent settings store: 32-bit integers under string keys. A write
// is seen by every later read at once; natively it reaches the disk on a
// writer thread moments later, in the order it was made (Flush waits for
// it). Backends: SQLite natively, localStorage in the browser, memory in tests.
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
    // Makes sure nothing is pending: every change made so far has been
    // written (or its failure reported) when this returns.
    virtual void Flush() {}
    // The changes between the two reach the disk together or not at all (a
    // purchase: the level and the money it cost). Units nest; the outermost
    // end hands them over.
    virtual void BeginUnit() {}
    virtual void EndUnit() {}

    // The old scene is gone (its last saves made): what it saved is made
    // durable before the next one starts.
    void OnSceneUnloaded() override { Flush(); }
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

// A unit of the current store for the lifetime of this object.
class PrefsUnit {
public:
    PrefsUnit() : store_(Prefs::Store()) { store_.BeginUnit(); }
    ~PrefsUnit() { store_.EndUnit(); }
    PrefsUnit(const PrefsUnit&) = delete;
    PrefsUnit& operator=(const PrefsUnit&) = delete;

private:
    SettingsStore& store_;
};

}  // namespace eng
