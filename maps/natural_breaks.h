#pragma once
// Jenks natural breaks: splits values into classes minimising the sum of
// squared deviations within the classes. The visualisation wizard uses it to
// propose the ranges of a thematic map.
#include <span>
#include <string>
#include <vector>

struct TElementTablicy {
    std::string Tekst;
    double Wartosc = 0;
};

using TTablica = std::vector<TElementTablicy>;

class TFisher_Jenks_Optymalization {
public:
    TFisher_Jenks_Optymalization() = default;

    // False, with the outputs untouched, for an empty list, no classes or
    // fewer values than classes. Otherwise both outputs get one record per
    // class, lowest class first. Sorting rearranges the records' contents.
    // When a class cannot be delimited, the class count and the sorted
    // values go to the program log.
    bool WyznaczPrzedzialy(std::vector<TElementTablicy*>& values, int classCount, TTablica& lowerBounds,
                           TTablica& upperBounds);

    // Inputs of at most this many values (and k·n² within 1e8 steps) are
    // classified by the full table;
    // larger ones by the divide-and-conquer search, which finds the same
    // classes in k·n·log n time and k·n memory.
    static constexpr size_t FullTableLimit = 3000;

    // The start of every class (1-based positions into the sorted values),
    // by each method; exposed so that the two can be checked against each
    // other.
    static std::vector<size_t> ClassStartsFullTable(std::span<const double> sorted, int k);
    static std::vector<size_t> ClassStartsDivideAndConquer(std::span<const double> sorted, int k);
};
