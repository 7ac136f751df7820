#pragma once
// The key-value settings store: typed values in one file in the writable folder.
// Reads never fail: a missing key gives the caller's default. Values are kept in memory
// and reach the disk on flush(), which replaces the file atomically.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/FolderLock.h"

namespace engine {

class UserDefault {
public:
    // The shared store. Until a folder or path is set it lives in memory only.
    static UserDefault* getInstance();
    static void destroyInstance();
    // Where the shared store keeps its file; the next getInstance() loads it.
    static void setStorageFolder(const std::string& folder);
    static void setStoragePath(const std::string& filePath);
    static std::string fileNameInFolder() { return "settings.txt"; }
    // The checksum of the file's trailer, over every byte before the trailer line.
    static uint32_t checksum(const std::string& data);

    // A store on its own file (empty path: memory only). Loads the file at once.
    explicit UserDefault(const std::string& filePath);

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    float getFloatForKey(const std::string& key, float defaultValue = 0.f) const;
    double getDoubleForKey(const std::string& key, double defaultValue = 0.0) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "") const;

    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setDoubleForKey(const std::string& key, double value);
    void setStringForKey(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
    // Every key with its value as stored in the file's text, in key order.
    template <class Visit>
    void forEachValue(Visit visit) const {
        for (const auto& v : values_) visit(v.first, v.second.text);
    }
    // Every key with its type letter ('b', 'i', 'f', 'd', 's') and text, in key order:
    // what putRecord takes back.
    template <class Visit>
    void forEachRecord(Visit visit) const {
        for (const auto& v : values_) visit(static_cast<char>(v.second.type), v.first, v.second.text);
    }
    // False, changing nothing, for an unknown type letter.
    bool putRecord(char type, const std::string& key, const std::string& text);
    // Every key holding a bool, in key order.
    std::vector<std::string> getBoolKeys() const;
    void deleteValueForKey(const std::string& key);

    // Writes every value to disk. False (and a log line) when the file could not be
    // written; the previous file is then left as it was.
    bool flush();

    const std::string& getFilePath() const { return path_; }
    // Where a damaged file was moved on load; empty when the file was sound.
    const std::string& getSetAsidePath() const { return setAsidePath_; }

private:
    enum class Type : char { Bool = 'b', Int = 'i', Float = 'f', Double = 'd', String = 's' };
    struct Value {
        Type type;
        std::string text;
    };
    const Value* find(const std::string& key) const;
    void put(const std::string& key, Type type, std::string text);
    void load();
    // The start of the names flush() writes under before renaming.
    std::string temporaryPrefix() const;
    // Only while this run holds the folder: another run's flush in progress is no leftover.
    void removeLeftoverWrites();
    void setAside(const std::string& why);

    std::string path_;
    FolderLock folderLock_;
    std::string setAsidePath_;
    std::map<std::string, Value> values_;
};

}  // namespace engine
