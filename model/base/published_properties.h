#pragma once
// Published properties: the run-time description of a persistent model class
// that the XML serializer and the deep copy walk. Each class lists its
// published properties in declaration order, one line each, and gets a class
// name that report files store; the list of a class starts with its base
// class's list.
//
//   // foo.h
//   class TFoo : public TObjectCollectionItem {
//       GEVRA_PERSISTENT(TFoo)
//   public:
//       explicit TFoo(TObjectCollection* collection = nullptr);
//       ...
//   };
//   // foo.cpp
//   GEVRA_PUBLISH(TFoo, TObjectCollectionItem, "TFoo", p)
//   {
//       p.String("Nazwa", &TFoo::GetNazwa, &TFoo::SetNazwa);
//       p.Integer("Kolor", &TFoo::kolor_);          // a field: read and written
//       p.Enum("Rodzaj", "TRodzaj", {"rdA", "rdB"}, &TFoo::GetRodzaj, &TFoo::SetRodzaj);
//       p.Object("Styl", &TFoo::GetStyl);             // no setter: read-only
//   }
//
// A getter is a const member function or a data member; a setter is a member
// function taking the value, or omitted (read-only) - except that a data
// member given alone is read and written directly.
#include "platform/errors.h"
#include "platform/variant.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

class TPersistent;
class TObjectCollection;

// Kinds of published properties. A Boolean is an enumeration whose type name
// is "Boolean" and whose elements are "False" and "True".
enum TTypeKind {
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWString,
    tkVariant,
    tkInt64
};

// A property that a class lacks, cannot set, or a value out of its range.
class EPropertyError : public Exception {
public:
    using Exception::Exception;
};

struct TPropInfo {
    std::string Name;
    TTypeKind Kind = tkInteger;
    std::string TypeName;
    std::vector<std::string> ElementNames; // enumerations and sets

    // Accessors by kind: ordinal (integer, character, enumeration, set,
    // 64-bit integer), floating point, text (string, wide string) and object
    // reference. A missing setter means read-only.
    std::function<int64_t(const TPersistent&)> GetOrd;
    std::function<void(TPersistent&, int64_t)> SetOrd;
    std::function<double(const TPersistent&)> GetFloat;
    std::function<void(TPersistent&, double)> SetFloat;
    std::function<std::string(const TPersistent&)> GetStr;
    std::function<void(TPersistent&, std::string_view)> SetStr;
    std::function<TPersistent*(const TPersistent&)> GetObject;
    std::function<void(TPersistent&, TPersistent*)> SetObject;
    std::function<Variant(const TPersistent&)> GetVariant;
    std::function<void(TPersistent&, const Variant&)> SetVariant;
    std::function<bool(const TPersistent&)> Stored; // empty: always stored

    bool HasSetter() const;
    bool IsStored(const TPersistent& object) const { return !Stored || Stored(object); }
};

struct TClassInfo {
    using TFactory = std::function<std::unique_ptr<TPersistent>(TObjectCollection*)>;

    std::string Name;
    const TClassInfo* Parent = nullptr;
    std::vector<std::unique_ptr<TPropInfo>> Own;
    std::vector<const TPropInfo*> Properties; // base class's first
    TFactory Factory;                         // empty for abstract classes

    // Ignores case, as property names in files are matched.
    const TPropInfo* FindProperty(std::string_view name) const;
    bool InheritsFrom(const TClassInfo& other) const;
    bool InheritsFrom(std::string_view className) const;
    // The virtual constructor: a new object of this class, created for the
    // collection when one is given (the caller puts it there).
    std::unique_ptr<TPersistent> Create(TObjectCollection* collection = nullptr) const;

    // Filled once the property list is complete. Names in files nearly
    // always match exactly, so that map is tried before the folded one.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, const TPropInfo*, NameHash, std::equal_to<>> ByName;
    std::unordered_map<std::string, const TPropInfo*> ByFoldedName;
    void Finish();
};

// Classes are registered under their class name when the program starts
// (GEVRA_PUBLISH); FindClass answers none for a name that no class has
// registered.
void RegisterClass(const TClassInfo& info);
const TClassInfo* FindClass(std::string_view name);

class TPersistent {
public:
    virtual ~TPersistent() = default;
    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
    const std::string& ClassName() const { return ClassInfo().Name; }
    virtual TPersistent* GetOwner() const { return nullptr; }

protected:
    TPersistent() = default;
    TPersistent(const TPersistent&) = default;
    TPersistent& operator=(const TPersistent&) = default;
};

#define GEVRA_PERSISTENT(Class)                                                                                        \
public:                                                                                                                \
    static const TClassInfo& StaticClassInfo();                                                                        \
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }                                         \
                                                                                                                       \
private:

// A named object that may belong to an owner component. The owner only keeps
// a list of references: ownership is held by whoever created the component.
class TComponent : public TPersistent {
    GEVRA_PERSISTENT(TComponent)
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TPersistent* GetOwner() const override { return owner_; }
    TComponent* Owner() const { return owner_; }
    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    int32_t GetTag() const { return tag_; }
    void SetTag(int32_t tag) { tag_ = tag; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Component(int index) const { return components_.at(static_cast<size_t>(index)); }
    // An owned component of that name, ignoring case; none when absent.
    TComponent* FindComponent(std::string_view name) const;

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::string name_;
    int32_t tag_ = 0;
};

// Defined with the collections (object_collection.h).
void KopiujWlasciwosci(const TPersistent* source, TPersistent* target);

// Top-level components that object links in files can name ("Form.Component").
// The application registers a finder; without one no global component exists.
void SetGlobalComponentFinder(std::function<TComponent*(std::string_view)> finder);
TComponent* FindGlobalComponent(std::string_view name);

namespace published_detail {

template <class S>
struct SetterArg;
template <class C, class R, class A>
struct SetterArg<R (C::*)(A)> {
    using type = std::decay_t<A>;
};
template <class C, class T>
struct SetterArg<T C::*> {
    using type = T;
};

template <class C, class G>
decltype(auto) Read(const TPersistent& object, G get)
{
    const C& o = static_cast<const C&>(object);
    if constexpr (std::is_member_object_pointer_v<G>)
        return (o.*get);
    else
        return (o.*get)();
}

template <class C, class S, class V>
void Write(TPersistent& object, S set, V&& value)
{
    C& o = static_cast<C&>(object);
    if constexpr (std::is_member_object_pointer_v<S>)
        o.*set = std::forward<V>(value);
    else
        (o.*set)(std::forward<V>(value));
}

template <class T>
int64_t ToOrd(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1 : 0;
    else
        return static_cast<int64_t>(value);
}

template <class T>
T FromOrd(int64_t value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value != 0;
    else
        return static_cast<T>(value);
}

// Rejects ordinals outside an enumeration, as the class library's range
// checks do; a name that is not an element reads as -1.
void CheckEnumRange(const TPropInfo& info, int64_t value);

} // namespace published_detail

template <class C>
class TPublished {
public:
    explicit TPublished(TClassInfo& info) : info_(info) {}

    template <class G, class S = std::nullptr_t>
    TPublished& Integer(const char* name, G get, S set = nullptr)
    {
        return Ordinal(name, tkInteger, "Integer", {}, get, set);
    }
    // A colour: a 32-bit integer property of type TColor.
    template <class G, class S = std::nullptr_t>
    TPublished& Color(const char* name, G get, S set = nullptr)
    {
        return Ordinal(name, tkInteger, "TColor", {}, get, set);
    }
    template <class G, class S = std::nullptr_t>
    TPublished& Char(const char* name, G get, S set = nullptr)
    {
        return Ordinal(name, tkChar, "Char", {}, get, set);
    }
    template <class G, class S = std::nullptr_t>
    TPublished& Int64(const char* name, G get, S set = nullptr)
    {
        return Ordinal(name, tkInt64, "Int64", {}, get, set);
    }
    template <class G, class S = std::nullptr_t>
    TPublished& Boolean(const char* name, G get, S set = nullptr)
    {
        return Ordinal(name, tkEnumeration, "Boolean", {"False", "True"}, get, set);
    }
    template <class G, class S = std::nullptr_t>
    TPublished& Enum(const char* name, const char* typeName, std::initializer_list<const char*> names, G get,
                     S set = nullptr)
    {
        return Ordinal(name, tkEnumeration, typeName, names, get, set);
    }
    // A set is held as its bit mask: element n is bit n.
    template <class G, class S = std::nullptr_t>
    TPublished& Set(const char* name, const char* typeName, std::initializer_list<const char*> names, G get,
                    S set = nullptr)
    {
        return Ordinal(name, tkSet, typeName, names, get, set);
    }
    // Floating point, dates and times included (type TDateTime and the like).
    template <class G, class S = std::nullptr_t>
    TPublished& Float(const char* name, G get, S set = nullptr, const char* typeName = "Double")
    {
        TPropInfo& p = Add(name, tkFloat, typeName);
        p.GetFloat = [get](const TPersistent& o) { return static_cast<double>(published_detail::Read<C>(o, get)); };
        const auto setter = Setter(get, set);
        if constexpr (!std::is_null_pointer_v<decltype(setter)>) {
            p.SetFloat = [setter](TPersistent& o, double v) {
                using A = typename published_detail::SetterArg<std::remove_cv_t<decltype(setter)>>::type;
                published_detail::Write<C>(o, setter, static_cast<A>(v));
            };
        }
        return *this;
    }
    template <class G, class S = std::nullptr_t>
    TPublished& String(const char* name, G get, S set = nullptr)
    {
        return Text(name, tkString, "string", get, set);
    }
    template <class G, class S = std::nullptr_t>
    TPublished& WideString(const char* name, G get, S set = nullptr)
    {
        return Text(name, tkWString, "WideString", get, set);
    }
    // A reference to an object: an owned sub-object (written nested), or a
    // component that the setter links to.
    template <class G, class S = std::nullptr_t>
    TPublished& Object(const char* name, G get, S set = nullptr)
    {
        TPropInfo& p = Add(name, tkClass, "TObject");
        p.GetObject = [get](const TPersistent& o) -> TPersistent* {
            const auto& value = published_detail::Read<C>(o, get);
            if constexpr (requires { value.get(); })
                return value.get();
            else
                return value;
        };
        if constexpr (!std::is_null_pointer_v<S>) {
            p.SetObject = [set](TPersistent& o, TPersistent* v) {
                using A = typename published_detail::SetterArg<S>::type;
                published_detail::Write<C>(o, set, dynamic_cast<A>(v));
            };
        }
        return *this;
    }
    // A value of any type, held as a Variant.
    template <class G, class S = std::nullptr_t>
    TPublished& Var(const char* name, G get, S set = nullptr)
    {
        TPropInfo& p = Add(name, tkVariant, "Variant");
        p.GetVariant = [get](const TPersistent& o) { return ::Variant(published_detail::Read<C>(o, get)); };
        const auto setter = Setter(get, set);
        if constexpr (!std::is_null_pointer_v<decltype(setter)>) {
            p.SetVariant = [setter](TPersistent& o, const ::Variant& v) { published_detail::Write<C>(o, setter, v); };
        }
        return *this;
    }
    // An owned sub-object, written nested. Reading a file or copying fills
    // it in place: its "setter" copies the published properties of the
    // object given into the one held.
    template <class G>
    TPublished& Owned(const char* name, G get)
    {
        Object(name, get);
        TPropInfo& p = *info_.Own.back();
        const auto read = p.GetObject;
        p.SetObject = [read](TPersistent& o, TPersistent* v) {
            TPersistent* held = read(o);
            if (v && held && v != held)
                KopiujWlasciwosci(v, held);
        };
        return *this;
    }
    // Events are listed so that the property order is that of the class, but
    // they are neither written nor copied.
    TPublished& Event(const char* name)
    {
        Add(name, tkMethod, "TNotifyEvent");
        return *this;
    }
    // Limits the last property to objects for which the predicate holds.
    TPublished& Stored(std::function<bool(const C&)> predicate)
    {
        info_.Own.back()->Stored = [predicate](const TPersistent& o) { return predicate(static_cast<const C&>(o)); };
        return *this;
    }

private:
    TPropInfo& Add(const char* name, TTypeKind kind, const char* typeName,
                   std::initializer_list<const char*> names = {})
    {
        auto p = std::make_unique<TPropInfo>();
        p->Name = name;
        p->Kind = kind;
        p->TypeName = typeName;
        for (const char* n : names)
            p->ElementNames.emplace_back(n);
        info_.Own.push_back(std::move(p));
        return *info_.Own.back();
    }

    // A data member given alone is written as well as read.
    template <class G, class S>
    static auto Setter(G get, S set)
    {
        if constexpr (!std::is_null_pointer_v<S>)
            return set;
        else if constexpr (std::is_member_object_pointer_v<G>)
            return get;
        else
            return nullptr;
    }

    template <class G, class S>
    TPublished& Ordinal(const char* name, TTypeKind kind, const char* typeName,
                        std::initializer_list<const char*> names, G get, S set)
    {
        TPropInfo& p = Add(name, kind, typeName, names);
        p.GetOrd = [get](const TPersistent& o) { return published_detail::ToOrd(published_detail::Read<C>(o, get)); };
        const auto setter = Setter(get, set);
        if constexpr (!std::is_null_pointer_v<decltype(setter)>) {
            const TPropInfo* info = &p;
            const bool checked = kind == tkEnumeration;
            p.SetOrd = [setter, info, checked](TPersistent& o, int64_t v) {
                if (checked)
                    published_detail::CheckEnumRange(*info, v);
                using A = typename published_detail::SetterArg<std::remove_cv_t<decltype(setter)>>::type;
                published_detail::Write<C>(o, setter, published_detail::FromOrd<A>(v));
            };
        }
        return *this;
    }

    template <class G, class S>
    TPublished& Text(const char* name, TTypeKind kind, const char* typeName, G get, S set)
    {
        TPropInfo& p = Add(name, kind, typeName);
        p.GetStr = [get](const TPersistent& o) { return std::string(published_detail::Read<C>(o, get)); };
        const auto setter = Setter(get, set);
        if constexpr (!std::is_null_pointer_v<decltype(setter)>) {
            p.SetStr = [setter](TPersistent& o, std::string_view v) {
                // A string member takes the text into the room it has.
                if constexpr (std::is_member_object_pointer_v<decltype(setter)>)
                    static_cast<C&>(o).*setter = v;
                else
                    published_detail::Write<C>(o, setter, std::string(v));
            };
        }
        return *this;
    }

    TClassInfo& info_;
};

namespace published_detail {

template <class C>
TClassInfo::TFactory MakeFactory()
{
    if constexpr (std::is_abstract_v<C>)
        return {};
    else if constexpr (std::is_constructible_v<C, TObjectCollection*>)
        return [](TObjectCollection* c) -> std::unique_ptr<TPersistent> { return std::make_unique<C>(c); };
    else if constexpr (std::is_default_constructible_v<C>)
        return [](TObjectCollection*) -> std::unique_ptr<TPersistent> { return std::make_unique<C>(); };
    else
        return {};
}

} // namespace published_detail

// Builds and registers the description of class C (base class B) once.
template <class C, class B>
const TClassInfo& DeclareClass(const char* className, void (*declare)(TPublished<C>&))
{
    static_assert(std::is_base_of_v<B, C>);
    static TClassInfo storage;
    TClassInfo* info = &storage;
    info->Name = className;
    info->Parent = &B::StaticClassInfo();
    info->Factory = published_detail::MakeFactory<C>();
    TPublished<C> builder(*info);
    if (declare)
        declare(builder);
    info->Finish();
    RegisterClass(*info);
    return *info;
}

// The class is registered while the program starts, so that files can name
// it before any code has touched it (its object file must be linked in, as
// it is whenever the program uses the class at all).
#define GEVRA_PUBLISH(Class, Base, ClassNameText, builder)                                                             \
    static void Class##_Declare(TPublished<Class>& builder);                                                           \
    const TClassInfo& Class::StaticClassInfo()                                                                         \
    {                                                                                                                  \
        static const TClassInfo& info = DeclareClass<Class, Base>(ClassNameText, &Class##_Declare);                    \
        return info;                                                                                                   \
    }                                                                                                                  \
    [[maybe_unused]] static const TClassInfo& Class##_Registered = Class::StaticClassInfo();                           \
    static void Class##_Declare([[maybe_unused]] TPublished<Class>& builder)
