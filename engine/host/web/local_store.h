#pragma once
// The browser's settings store: every key lives in the page's localStorage
// as "<prefix><key>" holding the decimal value. Writes go straight through
// (setItem is synchronous), so a value is stored when SetInt returns.
//
// A unit (a purchase with its price, a stage change) is first written whole
// as one journal entry, "<prefix>~unit", then key by key, then the entry is
// removed; a page closed in between finds the entry at the next start and
// finishes the unit from it. So the keys never show half a unit.
//
// Storage can refuse: a full quota, a private window, storage switched off.
// Then the game keeps running on the values it has in memory, the problem is
// reported once (the page shows it), and the keys that did not reach storage
// are retried at every Flush (the page flushes when it is hidden or closed).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/store.h"

namespace eng::web {

// Where the strings go: localStorage in the page, a map in tests.
class KeyValueStorage {
public:
    enum class Result { Ok, Full, Denied };
    virtual ~KeyValueStorage() = default;
    // Every entry whose key starts with `prefix` (prefix removed).
    virtual Result Load(const std::string& prefix, std::map<std::string, std::string>& out) = 0;
    virtual Result Set(const std::string& key, const std::string& value) = 0;
    virtual Result Remove(const std::string& key) = 0;
};

class LocalStorageStore : public SettingsStore {
public:
    using Reporter = std::function<void(const std::string&)>;
    static constexpr const char* kPrefix = "gridlight:";
    // The page's ?dev keeps its own keys: its editor starting values never
    // overwrite the player's progress.
    static constexpr const char* kDevPrefix = "gridlight-dev:";

    LocalStorageStore(std::unique_ptr<KeyValueStorage> storage, Reporter report, std::string prefix = kPrefix);

    bool Has(const std::string& key) const override { return values_.count(key) != 0; }
    int32_t GetInt(const std::string& key, int32_t defaultValue = 0) const override;
    void SetInt(const std::string& key, int32_t value) override;
    void DeleteKey(const std::string& key) override;
    std::map<std::string, int32_t> All() const override { return values_; }
    // Retries every key whose last change did not reach storage.
    void Flush() override;
    void BeginUnit() override { ++unitDepth_; }
    void EndUnit() override;

    // The journal entry's key, after the prefix.
    static constexpr const char* kUnitKey = "~unit";

    // Keys whose last change is only in memory.
    const std::set<std::string>& pending() const { return pending_; }

    // A write that `storage` took (its Set or Remove said Ok) was refused
    // later where it really lands (the page, for a game in a Worker): the
    // key, with the prefix, goes back to the retried ones and the player is
    // told once, as for a write refused at once. The journal entry needs
    // nothing: its keys were sent one by one after it anyway.
    void Unstored(const std::string& storageKey, KeyValueStorage::Result r);

private:
    void Write(const std::string& key);
    void Changed(const std::string& key);
    void Failed(KeyValueStorage::Result r);
    // A unit left by a page that closed halfway: its values win.
    void FinishUnit(const std::string& journal);

    std::unique_ptr<KeyValueStorage> storage_;
    Reporter report_;
    std::string prefix_;
    std::map<std::string, int32_t> values_;
    std::set<std::string> pending_;
    int unitDepth_ = 0;
    std::set<std::string> unitKeys_;
    bool reportedFailure_ = false;
};

// The decimal text of a stored value back to its number; false for anything
// that is not a whole 32-bit number written the way SetInt writes it.
bool ParseStoredInt(const std::string& text, int32_t& out);

}  // namespace eng::web
