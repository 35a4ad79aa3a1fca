// Firebird's side of the UDR interface, played with Firebird's own headers and their ...Impl
// templates: the module is loaded and its entry point called as the UDR engine does, a
// function is made for a declaration as the engine makes it (routine metadata, message
// metadata laid out as the engine lays out a function's messages, setup, newItem, getCharSet),
// and execute is called with messages the engine would build from a client's WIN1252 text.
// Everything the module is handed is an object of this file, so a module that calls through a
// wrong table, frees what it does not own or leaves an exception behind shows it here.
#pragma once

#include <firebird/Interface.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "udr_driver/declarations.h"

namespace pelmudf::test_support::engine {

using Firebird::CheckStatusWrapper;
using Firebird::IStatus;

// What the driver found wrong with the module itself, beside wrong answers.
inline std::vector<std::string>& Faults() {
    static std::vector<std::string> faults;
    return faults;
}
// Rows run on several threads at once may find faults together. (A spin lock: mingw-w64's
// win32 thread model has no std::mutex before GCC 13.)
inline void Fault(const std::string& what) {
    static std::atomic_flag busy = ATOMIC_FLAG_INIT;
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
    Faults().push_back(what);
    busy.clear(std::memory_order_release);
}

// Objects handed to the module that it must give back (statuses it cloned, metadata it got).
inline std::atomic<int>& Outstanding() {
    static std::atomic<int> count{0};
    return count;
}

// Firebird's numbers for the types and character sets the declarations use.
constexpr unsigned kSqlVarying = 448;
constexpr unsigned kSqlText = 452;
constexpr unsigned kSqlLong = 496;
constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetUtf8 = 4;
constexpr unsigned kCharsetWin1252 = 53;

// A status vector as the engine keeps one: its own copy of every string in it.
class StatusVector {
  public:
    StatusVector() { Clear(); }
    void Clear() {
        strings_.clear();
        values_ = {isc_arg_gds, 0, isc_arg_end};
    }
    void Set(unsigned length, const intptr_t* value) {
        strings_.clear();
        values_.clear();
        for (unsigned i = 0; i < length && value[i] != isc_arg_end;) {
            const intptr_t kind = value[i];
            if (kind == isc_arg_cstring) {
                const auto size = static_cast<std::size_t>(value[i + 1]);
                strings_.emplace_back(reinterpret_cast<const char*>(value[i + 2]), size);
                values_.push_back(isc_arg_string);
                values_.push_back(reinterpret_cast<intptr_t>(strings_.back().c_str()));
                i += 3;
                continue;
            }
            values_.push_back(kind);
            if (kind == isc_arg_string || kind == isc_arg_interpreted ||
                kind == isc_arg_sql_state) {
                strings_.emplace_back(reinterpret_cast<const char*>(value[i + 1]));
                values_.push_back(reinterpret_cast<intptr_t>(strings_.back().c_str()));
            } else {
                values_.push_back(value[i + 1]);
            }
            i += 2;
        }
        values_.push_back(isc_arg_end);
    }
    const intptr_t* Get() const { return values_.data(); }
    bool HasCode() const { return values_.size() > 2 && values_[1] != 0; }

    // The gds codes in it, in order: what the engine would report.
    std::vector<intptr_t> Codes() const {
        std::vector<intptr_t> codes;
        for (std::size_t i = 0; i + 1 < values_.size(); i += 2) {
            if (values_[i] == isc_arg_gds) {
                codes.push_back(values_[i + 1]);
            }
        }
        return codes;
    }

  private:
    std::list<std::string> strings_;
    std::vector<intptr_t> values_;
};

inline unsigned VectorLength(const intptr_t* value) {
    unsigned n = 0;
    while (value[n] != isc_arg_end) {
        n += value[n] == isc_arg_cstring ? 3 : 2;
    }
    return n + 1;
}

class Status final : public Firebird::IStatusImpl<Status, CheckStatusWrapper> {
  public:
    Status() { ++Outstanding(); }
    ~Status() override { --Outstanding(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    void dispose() override { delete this; }
    void init() override {
        errors_.Clear();
        warnings_.Clear();
    }
    unsigned getState() const override {
        return (errors_.HasCode() ? STATE_ERRORS : 0) | (warnings_.HasCode() ? STATE_WARNINGS : 0);
    }
    void setErrors2(unsigned length, const intptr_t* value) override { errors_.Set(length, value); }
    void setWarnings2(unsigned length, const intptr_t* value) override {
        warnings_.Set(length, value);
    }
    void setErrors(const intptr_t* value) override { errors_.Set(VectorLength(value), value); }
    void setWarnings(const intptr_t* value) override { warnings_.Set(VectorLength(value), value); }
    const intptr_t* getErrors() const override { return errors_.Get(); }
    const intptr_t* getWarnings() const override { return warnings_.Get(); }
    IStatus* clone() const override {
        auto* copy = new Status;
        copy->setErrors(getErrors());
        copy->setWarnings(getWarnings());
        return copy;
    }

    const StatusVector& Errors() const { return errors_; }

  private:
    StatusVector errors_;
    StatusVector warnings_;
};

// One field of a message, as Firebird's MsgMetadata keeps it.
struct Item {
    std::string field;
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;  // bytes
    int scale = 0;
    unsigned charSet = 0;
    bool nullable = true;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The engine's layout (fb_utils::sqlTypeToDsc): each value aligned to its type, a VARCHAR's
// two length bytes counted in, then its SSHORT null flag aligned to two.
inline unsigned LayOut(std::vector<Item>& items) {
    unsigned at = 0;
    for (Item& item : items) {
        unsigned size = item.length;
        unsigned align = 1;
        if (item.type == kSqlVarying) {
            size += 2;
            align = 2;
        } else if (item.type == kSqlLong) {
            align = 4;
        }
        at = (at + align - 1) / align * align;
        item.offset = at;
        at += size;
        at = (at + 1) / 2 * 2;
        item.nullOffset = at;
        at += 2;
    }
    return at;
}

template <typename Name, typename Interface>
class RefCounted : public Interface {
  public:
    RefCounted() { ++Outstanding(); }
    ~RefCounted() override { --Outstanding(); }
    void addRef() override { ++references_; }
    int release() override {
        const int left = --references_;
        if (left == 0) {
            delete static_cast<Name*>(this);
        } else if (left < 0) {
            Fault("an object was released more often than it was referenced");
        }
        return left;
    }

  private:
    std::atomic<int> references_{1};
};

class MessageMetadata;

class MetadataBuilder final
    : public RefCounted<MetadataBuilder,
                        Firebird::IMetadataBuilderImpl<MetadataBuilder, CheckStatusWrapper>> {
  public:
    explicit MetadataBuilder(std::vector<Item> items) : items_(std::move(items)) {}
    void setType(CheckStatusWrapper* s, unsigned i, unsigned type) override {
        if (Check(s, i))
            items_[i].type = type;
    }
    void setSubType(CheckStatusWrapper* s, unsigned i, int subType) override {
        if (Check(s, i))
            items_[i].subType = subType;
    }
    void setLength(CheckStatusWrapper* s, unsigned i, unsigned length) override {
        if (Check(s, i))
            items_[i].length = length;
    }
    void setCharSet(CheckStatusWrapper* s, unsigned i, unsigned charSet) override {
        if (Check(s, i))
            items_[i].charSet = charSet;
    }
    void setScale(CheckStatusWrapper* s, unsigned i, int scale) override {
        if (Check(s, i))
            items_[i].scale = scale;
    }
    void truncate(CheckStatusWrapper*, unsigned count) override {
        if (count < items_.size())
            items_.resize(count);
    }
    void moveNameToIndex(CheckStatusWrapper* s, const char*, unsigned) override {
        Refuse(s, "moveNameToIndex");
    }
    void remove(CheckStatusWrapper* s, unsigned i) override {
        if (Check(s, i))
            items_.erase(items_.begin() + i);
    }
    unsigned addField(CheckStatusWrapper*) override {
        items_.emplace_back();
        return static_cast<unsigned>(items_.size() - 1);
    }
    Firebird::IMessageMetadata* getMetadata(CheckStatusWrapper* status) override;
    // Firebird 4 and later have these too; with Firebird 3's headers they are plain members.
    void setField(CheckStatusWrapper* s, unsigned i, const char* field) {
        if (Check(s, i))
            items_[i].field = field;
    }
    void setRelation(CheckStatusWrapper* s, unsigned i, const char*) { Check(s, i); }
    void setOwner(CheckStatusWrapper* s, unsigned i, const char*) { Check(s, i); }
    void setAlias(CheckStatusWrapper* s, unsigned i, const char*) { Check(s, i); }
    // Firebird 6, whose names live in SQL schemas.
    void setSchema(CheckStatusWrapper* s, unsigned i, const char*) { Check(s, i); }

  private:
    bool Check(CheckStatusWrapper* status, unsigned index) {
        if (index < items_.size()) {
            return true;
        }
        Refuse(status, "index out of range");
        return false;
    }
    static void Refuse(CheckStatusWrapper* status, const char* what) {
        const intptr_t vector[] = {isc_arg_gds, isc_random, isc_arg_string,
                                   reinterpret_cast<intptr_t>(what), isc_arg_end};
        status->setErrors(vector);
    }

    std::vector<Item> items_;
};

class MessageMetadata final
    : public RefCounted<MessageMetadata,
                        Firebird::IMessageMetadataImpl<MessageMetadata, CheckStatusWrapper>> {
  public:
    explicit MessageMetadata(std::vector<Item> items) : items_(std::move(items)) {
        length_ = LayOut(items_);
    }
    const std::vector<Item>& Items() const { return items_; }
    unsigned Length() const { return length_; }

    unsigned getCount(CheckStatusWrapper*) override { return static_cast<unsigned>(items_.size()); }
    const char* getField(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? items_[i].field.c_str() : nullptr;
    }
    const char* getRelation(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? "" : nullptr;
    }
    const char* getOwner(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? "" : nullptr;
    }
    // Firebird 6: the schema of the field's relation (none, for a routine's parameter).
    const char* getSchema(CheckStatusWrapper* s, unsigned i) { return At(s, i) ? "" : nullptr; }
    const char* getAlias(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? items_[i].field.c_str() : nullptr;
    }
    unsigned getType(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? items_[i].type : 0;
    }
    FB_BOOLEAN isNullable(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) && items_[i].nullable ? FB_TRUE : FB_FALSE;
    }
    int getSubType(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? items_[i].subType : 0;
    }
    unsigned getLength(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? items_[i].length : 0;
    }
    int getScale(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? items_[i].scale : 0;
    }
    unsigned getCharSet(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? items_[i].charSet : 0;
    }
    unsigned getOffset(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? items_[i].offset : 0;
    }
    unsigned getNullOffset(CheckStatusWrapper* s, unsigned i) override {
        return At(s, i) ? items_[i].nullOffset : 0;
    }
    Firebird::IMetadataBuilder* getBuilder(CheckStatusWrapper*) override {
        return new MetadataBuilder(items_);
    }
    unsigned getMessageLength(CheckStatusWrapper*) override { return length_; }
    // Firebird 4 and later: the strictest alignment of the message's fields (the null flags'
    // two at least) and the length rounded up to it.
    unsigned getAlignment(CheckStatusWrapper*) {
        unsigned alignment = 2;
        for (const Item& item : items_) {
            if (item.type == kSqlLong) {
                alignment = 4;
            }
        }
        return alignment;
    }
    unsigned getAlignedLength(CheckStatusWrapper* status) {
        const unsigned alignment = getAlignment(status);
        return (length_ + alignment - 1) / alignment * alignment;
    }

  private:
    bool At(CheckStatusWrapper* status, unsigned index) {
        if (index < items_.size()) {
            return true;
        }
        // Firebird's answer to an index past the message (isc_invalid_index_val).
        const intptr_t vector[] = {isc_arg_gds, isc_invalid_index_val, isc_arg_number,
                                   static_cast<intptr_t>(index), isc_arg_end};
        status->setErrors(vector);
        return false;
    }

    std::vector<Item> items_;
    unsigned length_ = 0;
};

inline Firebird::IMessageMetadata* MetadataBuilder::getMetadata(CheckStatusWrapper*) {
    return new MessageMetadata(items_);
}

// The engine's MsgMetadata for one declared parameter or result (dsc::getSqlInfo): the type
// without its nullable bit, a text's length in bytes of its character set and its character
// set as the sub type (default collation).
inline Item ItemFor(const std::string& field, const SqlType& type) {
    Item item;
    item.field = field;
    if (type.kind == SqlType::Kind::kInteger) {
        item.type = kSqlLong;
        item.length = 4;
        return item;
    }
    item.type = type.kind == SqlType::Kind::kVarchar ? kSqlVarying : kSqlText;
    item.charSet = type.charset == "UTF8"      ? kCharsetUtf8
                   : type.charset == "WIN1252" ? kCharsetWin1252
                                               : kCharsetNone;
    item.length = type.length * (item.charSet == kCharsetUtf8 ? 4 : 1);
    item.subType = static_cast<int>(item.charSet);
    return item;
}

class Master final : public Firebird::IMasterImpl<Master, CheckStatusWrapper> {
  public:
    IStatus* getStatus() override { return new Status; }
    Firebird::IProvider* getDispatcher() override {
        return Unprovided<Firebird::IProvider>("getDispatcher");
    }
    Firebird::IPluginManager* getPluginManager() override {
        return Unprovided<Firebird::IPluginManager>("getPluginManager");
    }
    Firebird::ITimerControl* getTimerControl() override {
        return Unprovided<Firebird::ITimerControl>("getTimerControl");
    }
    Firebird::IDtc* getDtc() override { return Unprovided<Firebird::IDtc>("getDtc"); }
    Firebird::IAttachment* registerAttachment(Firebird::IProvider*,
                                              Firebird::IAttachment*) override {
        return Unprovided<Firebird::IAttachment>("registerAttachment");
    }
    Firebird::ITransaction* registerTransaction(Firebird::IAttachment*,
                                                Firebird::ITransaction*) override {
        return Unprovided<Firebird::ITransaction>("registerTransaction");
    }
    Firebird::IMetadataBuilder* getMetadataBuilder(CheckStatusWrapper*, unsigned count) override {
        return new MetadataBuilder(std::vector<Item>(count));
    }
    int serverMode(int) override { return 1; }  // a server, as a Firebird service runs
    Firebird::IUtil* getUtilInterface() override {
        return Unprovided<Firebird::IUtil>("getUtilInterface");
    }
    Firebird::IConfigManager* getConfigManager() override {
        return Unprovided<Firebird::IConfigManager>("getConfigManager");
    }
    FB_BOOLEAN getProcessExiting() override { return FB_FALSE; }

  private:
    // This library's module has no use for these; one that asked would get nothing here.
    template <typename T>
    static T* Unprovided(const char* what) {
        Fault(std::string("the module asked the master for ") + what);
        return nullptr;
    }
};

class ExternalContext final
    : public Firebird::IExternalContextImpl<ExternalContext, CheckStatusWrapper> {
  public:
    explicit ExternalContext(Master& master) : master_(master) {}
    Firebird::IMaster* getMaster() override { return &master_; }
    Firebird::IExternalEngine* getEngine(CheckStatusWrapper*) override {
        Fault("the module asked its context for the engine");
        return nullptr;
    }
    Firebird::IAttachment* getAttachment(CheckStatusWrapper*) override {
        Fault("the module asked its context for the attachment");
        return nullptr;
    }
    Firebird::ITransaction* getTransaction(CheckStatusWrapper*) override {
        Fault("the module asked its context for the transaction");
        return nullptr;
    }
    const char* getUserName() override { return "SYSDBA"; }
    const char* getDatabaseName() override { return "udr_driver.fdb"; }
    const char* getClientCharSet() override { return "WIN1252"; }
    int obtainInfoCode() override { return ++infoCodes_; }
    void* getInfo(int code) override {
        const auto found = info_.find(code);
        return found == info_.end() ? nullptr : found->second;
    }
    void* setInfo(int code, void* value) override {
        void* old = getInfo(code);
        info_[code] = value;
        return old;
    }

  private:
    Master& master_;
    int infoCodes_ = 0;
    std::map<int, void*> info_;
};

class RoutineMetadata final
    : public Firebird::IRoutineMetadataImpl<RoutineMetadata, CheckStatusWrapper> {
  public:
    explicit RoutineMetadata(const ::pelmudf::test_support::Declaration& d)
        : name_(d.name),
          entryPoint_(d.externalName),
          in_(new MessageMetadata(d.hasParameter ? std::vector<Item>{ItemFor("ARG", d.parameter)}
                                                 : std::vector<Item>{})),
          out_(new MessageMetadata({ItemFor("RESULT", d.result)})) {}
    ~RoutineMetadata() override {
        in_->release();
        out_->release();
    }
    RoutineMetadata(const RoutineMetadata&) = delete;
    RoutineMetadata& operator=(const RoutineMetadata&) = delete;

    MessageMetadata* In() const { return in_; }
    MessageMetadata* Out() const { return out_; }

    const char* getPackage(CheckStatusWrapper*) const override { return nullptr; }
    // Firebird 6 declares a routine in a schema, PUBLIC unless the DBA names another.
    const char* getSchema(CheckStatusWrapper*) const { return "PUBLIC"; }
    const char* getName(CheckStatusWrapper*) const override { return name_.c_str(); }
    const char* getEntryPoint(CheckStatusWrapper*) const override { return entryPoint_.c_str(); }
    const char* getBody(CheckStatusWrapper*) const override { return nullptr; }
    Firebird::IMessageMetadata* getInputMetadata(CheckStatusWrapper*) const override {
        in_->addRef();
        return in_;
    }
    Firebird::IMessageMetadata* getOutputMetadata(CheckStatusWrapper*) const override {
        out_->addRef();
        return out_;
    }
    Firebird::IMessageMetadata* getTriggerMetadata(CheckStatusWrapper*) const override {
        return nullptr;
    }
    const char* getTriggerTable(CheckStatusWrapper*) const override { return nullptr; }
    unsigned getTriggerType(CheckStatusWrapper*) const override { return 0; }

  private:
    std::string name_;
    std::string entryPoint_;
    MessageMetadata* in_;
    MessageMetadata* out_;
};

class UdrPlugin final : public Firebird::IUdrPluginImpl<UdrPlugin, CheckStatusWrapper> {
  public:
    explicit UdrPlugin(Master& master) : master_(master) {}
    Firebird::IMaster* getMaster() override { return &master_; }
    // As the UDR engine does: a name registered twice is the module's error.
    void registerFunction(CheckStatusWrapper* status, const char* name,
                          Firebird::IUdrFunctionFactory* factory) override {
        if (!functions_.emplace(name, factory).second) {
            const intptr_t vector[] = {isc_arg_gds, isc_random, isc_arg_string,
                                       reinterpret_cast<intptr_t>("Duplicate function"),
                                       isc_arg_end};
            status->setErrors(vector);
        }
    }
    void registerProcedure(CheckStatusWrapper*, const char* name,
                           Firebird::IUdrProcedureFactory*) override {
        Fault(std::string("the module registered a procedure ") + name);
    }
    void registerTrigger(CheckStatusWrapper*, const char* name,
                         Firebird::IUdrTriggerFactory*) override {
        Fault(std::string("the module registered a trigger ") + name);
    }
#if FB_API_VER >= 60
    // Firebird 6's aggregate functions: the interface names a factory type older headers lack.
    void registerAggregateFunction(CheckStatusWrapper*, const char* name,
                                   Firebird::IUdrAggregateFactory*) override {
        Fault(std::string("the module registered an aggregate function ") + name);
    }
#endif
    const std::map<std::string, Firebird::IUdrFunctionFactory*>& Functions() const {
        return functions_;
    }

  private:
    Master& master_;
    std::map<std::string, Firebird::IUdrFunctionFactory*> functions_;
};

// The module file, loaded as the engine loads it (LoadLibrary on Windows, dlopen elsewhere).
class Module {
  public:
    explicit Module(const std::string& path) {
#ifdef _WIN32
        handle_ = LoadLibraryA(path.c_str());
        if (handle_ == nullptr) {
            error_ = "LoadLibrary failed, error " + std::to_string(GetLastError());
        }
#else
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error_ = dlerror();
        }
#endif
    }
    ~Module() {
        if (handle_ != nullptr) {
#ifdef _WIN32
            FreeLibrary(handle_);
#else
            dlclose(handle_);
#endif
        }
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    bool Loaded() const {
        return handle_ != nullptr;
    }
    const std::string& Error() const {
        return error_;
    }

    template <typename Function>
    Function Symbol(const char* name) const {
#ifdef _WIN32
        return reinterpret_cast<Function>(
            reinterpret_cast<void (*)()>(GetProcAddress(handle_, name)));
#else
        return reinterpret_cast<Function>(dlsym(handle_, name));
#endif
    }

  private:
#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    std::string error_;
};

// An SQL value crossing the client API: nullopt is NULL.
using ClientText = std::optional<std::string>;

// What a call gave the client: a value, NULL, or an error of the statement.
struct Outcome {
    enum class Kind { kValue, kNull, kError } kind = Kind::kNull;
    std::string text;  // the value, or the error's gds codes for a reader

    static Outcome Value(std::string t) { return {Kind::kValue, std::move(t)}; }
    static Outcome Null() { return {Kind::kNull, {}}; }
    static Outcome Error(std::string why) { return {Kind::kError, std::move(why)}; }
    bool operator==(const Outcome& o) const {
        return kind == o.kind && (kind != Kind::kValue || text == o.text);
    }
};

// The engine's transliteration between the client's WIN1252 and UTF8 (Firebird's WIN1252 table).
constexpr char16_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

inline std::string Win1252ToUtf8(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        const char32_t c = b >= 0x80 && b < 0xA0 ? kWin1252High[b - 0x80] : b;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 back to WIN1252; nullopt when it is malformed or has a character WIN1252 lacks.
inline std::optional<std::string> Utf8ToWin1252(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = 0;
        std::size_t n = 0;
        if (b < 0x80) {
            c = b, n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, n = 4;
        } else {
            return std::nullopt;
        }
        if (i + n > text.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            c = (c << 6) | (next & 0x3F);
        }
        i += n;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        bool found = false;
        for (int k = 0; k < 32 && !found; ++k) {
            if (kWin1252High[k] == c) {
                out += static_cast<char>(0x80 + k);
                found = true;
            }
        }
        if (!found) {
            return std::nullopt;
        }
    }
    return out;
}

inline std::size_t Utf8Characters(std::string_view text) {
    std::size_t n = 0;
    for (const char b : text) {
        n += (static_cast<unsigned char>(b) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// The client's WIN1252 text as the engine assigns it to a declared CHAR(n) or VARCHAR(n):
// in the parameter's character set, trailing blanks beyond n dropped, more than n characters
// refused (string truncation), CHAR blank-padded to its bytes. nullopt when refused.
inline std::optional<std::string> AssignText(const SqlType& type, const std::string& client) {
    const bool utf8 = type.charset == "UTF8";
    std::string value = utf8 ? Win1252ToUtf8(client) : client;
    auto characters = [&] { return utf8 ? Utf8Characters(value) : value.size(); };
    while (characters() > type.length && !value.empty() && value.back() == ' ') {
        value.pop_back();
    }
    if (characters() > type.length) {
        return std::nullopt;
    }
    if (type.kind == SqlType::Kind::kChar) {
        value.resize(type.length * (utf8 ? 4 : 1), ' ');
    }
    return value;
}

using EntryPoint = FB_BOOLEAN* (*)(IStatus*, FB_BOOLEAN*, Firebird::IUdrPlugin*);

// One loaded module with its registered functions, as the UDR engine holds a module.
class Engine {
  public:
    explicit Engine(const std::string& path)
        : module_(std::make_unique<Module>(path)), plugin_(master_) {
        if (!module_->Loaded()) {
            error_ = "cannot load " + path + ": " + module_->Error();
            return;
        }
        const auto entry = module_->Symbol<EntryPoint>("firebird_udr_plugin");
        if (entry == nullptr) {
            error_ = path + " has no firebird_udr_plugin";
            return;
        }
        Status status;
        theirUnloadFlag_ = entry(&status, &myUnloadFlag_, &plugin_);
        if (status.getState() & IStatus::STATE_ERRORS) {
            error_ = "firebird_udr_plugin failed";
        } else if (theirUnloadFlag_ == nullptr) {
            error_ = "firebird_udr_plugin gave no unload flag";
        }
    }
    // As the engine unloads a module: it sets the module's flag first, so that the module,
    // told, leaves the engine's flag alone as it goes, then lets the file go. (Both loaders
    // keep this module mapped all the same while threads that called it hold its thread-local
    // buffers, so its own unloading code does not run here.)
    ~Engine() {
        if (theirUnloadFlag_ != nullptr && !myUnloadFlag_) {
            *theirUnloadFlag_ = FB_TRUE;
        }
        module_.reset();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const std::string& Error() const { return error_; }
    Master& TheMaster() { return master_; }
    const UdrPlugin& Plugin() const { return plugin_; }
    const FB_BOOLEAN& MyUnloadFlag() const { return myUnloadFlag_; }

  private:
    Master master_;
    std::unique_ptr<Module> module_;
    UdrPlugin plugin_;
    FB_BOOLEAN myUnloadFlag_ = FB_FALSE;
    FB_BOOLEAN* theirUnloadFlag_ = nullptr;
    std::string error_;
};

// A declared function as one attachment of the engine has it: made once, then called per row.
class Function {
  public:
    Function(Engine& engine, const Declaration& d)
        : declaration_(d), context_(engine.TheMaster()), metadata_(d) {
        const auto& functions = engine.Plugin().Functions();
        const auto found = functions.find(d.routine);
        if (found == functions.end()) {
            error_ = "no function " + d.routine + " in the module";
            return;
        }
        Firebird::IUdrFunctionFactory* factory = found->second;
        Status raw;
        CheckStatusWrapper status(&raw);
        // ExtEngineManager::makeFunction: the factory's setup may change the messages through
        // the builders; the messages the engine then builds follow what the builders give.
        auto* inBuilder = new MetadataBuilder(metadata_.In()->Items());
        auto* outBuilder = new MetadataBuilder(metadata_.Out()->Items());
        factory->setup(&status, &context_, &metadata_, inBuilder, outBuilder);
        if (!Failed(raw, "setup")) {
            in_ = static_cast<MessageMetadata*>(inBuilder->getMetadata(&status));
            out_ = static_cast<MessageMetadata*>(outBuilder->getMetadata(&status));
        }
        inBuilder->release();
        outBuilder->release();
        if (!error_.empty()) {
            return;
        }
        // The UDR engine makes the attachment's instance when it first asks for the character
        // set, prefilled with the client's.
        function_ = factory->newItem(&status, &context_, &metadata_);
        if (Failed(raw, "newItem")) {
            return;
        }
        if (function_ == nullptr) {
            error_ = "newItem gave no function";
            return;
        }
        char charset[64] = {};
        std::strncpy(charset, context_.getClientCharSet(), sizeof charset - 1);
        function_->getCharSet(&status, &context_, charset, sizeof charset - 1);
        if (!Failed(raw, "getCharSet") && std::string_view(charset) != "WIN1252") {
            Fault(d.name + ": getCharSet changed the character set to " + charset);
        }
    }
    ~Function() {
        if (function_ != nullptr) {
            function_->dispose();
        }
        if (in_ != nullptr) {
            in_->release();
        }
        if (out_ != nullptr) {
            out_->release();
        }
    }
    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;

    const std::string& Error() const { return error_; }

    // One row: the client's argument moved into the input message, execute, the result moved
    // back to the client. lastCodes holds the gds codes of an error the module raised.
    Outcome Call(const ClientText& argument, std::vector<intptr_t>* lastCodes = nullptr) {
        if (!error_.empty()) {
            return Outcome::Error(error_);
        }
        const Item& out = out_->Items().at(0);
        std::vector<unsigned char> inMessage = Buffer(in_->Length());
        std::vector<unsigned char> outMessage = Buffer(out_->Length());
        if (!declaration_.hasParameter) {
            // PL_VERSION(): an empty input message, whatever the caller passed
        } else if (const Item& in = in_->Items().at(0); !argument) {
            Put(inMessage, in.nullOffset, std::int16_t{-1});
        } else {
            if (!declaration_.parameter.IsText()) {
                return Outcome::Error("the driver passes text arguments only");
            }
            const std::optional<std::string> value = AssignText(declaration_.parameter, *argument);
            if (!value) {
                return Outcome::Error("string truncation (argument)");
            }
            if (in.type == kSqlVarying) {
                Put(inMessage, in.offset, static_cast<std::uint16_t>(value->size()));
                std::memcpy(inMessage.data() + kGuard + in.offset + 2, value->data(),
                            value->size());
            } else {
                std::memcpy(inMessage.data() + kGuard + in.offset, value->data(), value->size());
            }
            Put(inMessage, in.nullOffset, std::int16_t{0});
        }
        // The engine starts the output as NULL (InitOutputNode).
        Put(outMessage, out.nullOffset, std::int16_t{-1});
        const std::vector<unsigned char> inBefore = inMessage;
        const std::vector<unsigned char> outBefore = outMessage;

        Status raw;
        CheckStatusWrapper status(&raw);
        function_->execute(&status, &context_, inMessage.data() + kGuard,
                           outMessage.data() + kGuard);
        if (inMessage != inBefore) {
            Fault(declaration_.name + ": execute wrote into the input message");
        }
        if (!std::equal(outMessage.begin(), outMessage.begin() + kGuard, outBefore.begin()) ||
            !std::equal(outMessage.end() - kGuard, outMessage.end(), outBefore.end() - kGuard)) {
            Fault(declaration_.name + ": execute wrote outside the output message");
        }
        if (raw.getState() & IStatus::STATE_ERRORS) {
            if (lastCodes != nullptr) {
                *lastCodes = raw.Errors().Codes();
            }
            return Outcome::Error("raised by the module");
        }
        return Read(outMessage, out);
    }

  private:
    static constexpr std::size_t kGuard = 16;  // bytes watched on each side of a message

    // A message buffer as the engine's impure area gives one: aligned, of unknown content
    // (here a pattern, so that a field the module should have written and did not shows).
    static std::vector<unsigned char> Buffer(unsigned length) {
        return std::vector<unsigned char>(length + 2 * kGuard, 0xA5);
    }
    template <typename T>
    static void Put(std::vector<unsigned char>& message, unsigned offset, T value) {
        std::memcpy(message.data() + kGuard + offset, &value, sizeof value);
    }
    template <typename T>
    static T Get(const std::vector<unsigned char>& message, unsigned offset) {
        T value;
        std::memcpy(&value, message.data() + kGuard + offset, sizeof value);
        return value;
    }

    Outcome Read(const std::vector<unsigned char>& message, const Item& out) {
        const auto null = Get<std::int16_t>(message, out.nullOffset);
        if (null != 0) {
            if (null != -1) {
                Fault(declaration_.name + ": null flag " + std::to_string(null));
            }
            return Outcome::Null();
        }
        if (out.type == kSqlLong) {
            return Outcome::Value(std::to_string(Get<std::int32_t>(message, out.offset)));
        }
        const auto* at = reinterpret_cast<const char*>(message.data() + kGuard + out.offset);
        std::string value;
        if (out.type == kSqlVarying) {
            const auto length = Get<std::uint16_t>(message, out.offset);
            if (length > out.length) {
                Fault(declaration_.name + ": a VARCHAR result longer than its field");
                return Outcome::Error("result overflows its field");
            }
            value.assign(at + 2, length);
        } else {
            value.assign(at, out.length);
        }
        if (out.charSet == kCharsetUtf8) {
            const std::optional<std::string> client = Utf8ToWin1252(value);
            if (!client) {
                return Outcome::Error("malformed or untransliterable result");
            }
            return Outcome::Value(*client);
        }
        return Outcome::Value(value);
    }

    bool Failed(const Status& status, const char* step) {
        if (status.getState() & IStatus::STATE_ERRORS) {
            error_ = declaration_.name + ": " + step + " failed";
            return true;
        }
        return false;
    }

    Declaration declaration_;
    ExternalContext context_;
    RoutineMetadata metadata_;
    MessageMetadata* in_ = nullptr;
    MessageMetadata* out_ = nullptr;
    Firebird::IExternalFunction* function_ = nullptr;
    std::string error_;
};

}  // namespace pelmudf::test_support::engine
