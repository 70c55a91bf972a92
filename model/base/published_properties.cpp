/*
 * Keeps the run-time class descriptions, the links between components and the finder for global
 * ones. A description is built when StaticClassInfo first runs: the base's comes first, the
 * declared properties go into Own, Finish derives the lists and maps, and RegisterClass makes it
 * findable by name. One mutex guards the registry's map and finder but not the descriptions it
 * points to, so those must stay unchanged once registered.
 */
#include "model/base/published_properties.h"

#include "model/base/hashed_lists.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, const TClassInfo*, std::less<>> classes;
    std::function<TComponent*(std::string_view)> globalFinder;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

bool TPropInfo::HasSetter() const
{
    switch (Kind) {
    case tkFloat: return static_cast<bool>(SetFloat);
    case tkString:
    case tkWString: return static_cast<bool>(SetStr);
    case tkClass: return static_cast<bool>(SetObject);
    case tkVariant: return static_cast<bool>(SetVariant);
    case tkMethod: return false;
    default: return static_cast<bool>(SetOrd);
    }
}

// The parent must be finished already, because its list is copied as it stands; the copied
// pointers still refer to properties the parent owns. A republished property stays in Properties
// twice: Name, Tag plus a new Tag gives three entries, but two names in the maps.
void TClassInfo::Finish()
{
    Properties.clear();
    if (Parent)
        Properties = Parent->Properties;
    for (const auto& p : Own)
        Properties.push_back(p.get());
    ByName.clear();
    ByFoldedName.clear();
    // A derived class may publish a property again; the later one wins,
    // so a lookup by name finds what the class itself declares.
    for (const TPropInfo* p : Properties) {
        ByName[p->Name] = p;
        ByFoldedName[GVFoldKey(p->Name)] = p;
    }
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const
{
    if (const auto exact = ByName.find(name); exact != ByName.end())
        return exact->second;
    const auto it = ByFoldedName.find(GVFoldKey(name));
    return it == ByFoldedName.end() ? nullptr : it->second;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const
{
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (c == &other)
            return true;
    return false;
}

bool TClassInfo::InheritsFrom(std::string_view className) const
{
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (c->Name == className)
            return true;
    return false;
}

std::unique_ptr<TPersistent> TClassInfo::Create(TObjectCollection* collection) const
{
    if (!Factory)
        throw EPropertyError("Cannot create an instance of the abstract class " + Name);
    return Factory(collection);
}

void RegisterClass(const TClassInfo& info)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.classes[info.Name] = &info;
}

const TClassInfo* FindClass(std::string_view name)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.classes.find(name);
    return it == r.classes.end() ? nullptr : it->second;
}

void published_detail::CheckEnumRange(const TPropInfo& info, int64_t value)
{
    // Boolean has two element names, so 0 and 1 pass while -1 and 2 raise.
    if (value < 0 || value >= static_cast<int64_t>(info.ElementNames.size()))
        throw EPropertyError("Range check error");
}

const TClassInfo& TPersistent::StaticClassInfo()
{
    static const TClassInfo& info = []() -> const TClassInfo& {
        // The root has no base to pass to GEVRA_PUBLISH, so it is built by hand. It gets no
        // factory, and Create on it raises.
        static TClassInfo root;
        root.Name = "TPersistent";
        root.Finish();
        RegisterClass(root);
        return root;
    }();
    return info;
}

GEVRA_PUBLISH(TComponent, TPersistent, "TComponent", p)
{
    p.String("Name", &TComponent::GetName, &TComponent::SetName);
    p.Integer("Tag", &TComponent::GetTag, &TComponent::SetTag);
}

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Children are not freed, only detached, so one that outlives its owner does not reach into
    // the destroyed list from its own destructor.
    for (TComponent* child : components_)
        child->owner_ = nullptr;
}

TComponent* TComponent::FindComponent(std::string_view name) const
{
    // Components start with an empty name, so an empty search would otherwise match the first
    // unnamed one.
    if (name.empty())
        return nullptr;
    const std::string folded = GVFoldKey(name);
    for (TComponent* c : components_)
        if (GVFoldKey(c->name_) == folded)
            return c;
    return nullptr;
}

void SetGlobalComponentFinder(std::function<TComponent*(std::string_view)> finder)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.globalFinder = std::move(finder);
}

TComponent* FindGlobalComponent(std::string_view name)
{
    std::function<TComponent*(std::string_view)> finder;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        // The finder is copied under the lock and called after its release: std::mutex is not
        // recursive, so a finder that calls FindClass would otherwise lock it twice.
        finder = r.globalFinder;
    }
    return finder ? finder(name) : nullptr;
}
