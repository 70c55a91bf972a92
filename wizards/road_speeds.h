#pragma once
// The road types of a drive-time zone and the speeds the user gave them:
// the distinct types of the road layer's type field in case-insensitive
// Polish order, and the last speed given to each type, remembered in the
// settings store. The speeds pages of the field wizard and of the
// drive-time zone wizard share these.
#include <string>
#include <vector>

class TRaportCollectionItem;
class TStrefaDojazduItems;
class TZrodloDanych;

// The speed a road type gets when none is remembered.
inline constexpr double kDomyslnaPredkosc = 40;

// The distinct values of the field that are not null, as text, sorted
// case-insensitively in Polish order (GisCompareText); types that differ
// only by case stay apart.
std::vector<std::string> TypyDrog(TZrodloDanych& zrodlo, const std::string& pole);

// The settings path of a road type's speed: "\WizardOpracPola\TypDrogi"
// and the type. Characters that would make sub-keys or break the store
// ("/", "\", "=", "%", control characters, blanks at either end) are
// written as "%" and two hexadecimal digits; a plain type keeps its text.
std::string KluczPredkosci(const std::string& typ);
// The remembered speed; 40 when none or an unreadable one is stored.
// Either decimal separator is read.
double PamietanaPredkosc(const std::string& typ);
// Stored with "." as the separator.
void ZapamietajPredkosc(const std::string& typ, double predkosc);

// Builds the zone's road types when it has none: the types of its road
// layer's type field, each with its remembered speed. A road layer that is
// not in the report gives none.
void ZbudujTypyDrog(TStrefaDojazduItems& strefa, const TRaportCollectionItem& raport);
