// The tunable parameters: one table row per numeric key of the configuration
// file (built-in default, sensible search bounds, valid values, and whether
// frame integration reads it), the configuration document a search starts
// from, and the rendering of complete files from parameter values.
#ifndef KYVORA_TUNE_PARAMS_H
#define KYVORA_TUNE_PARAMS_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tune {

// Usage or input errors that end the run with exit code 2.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Section { Basic, Integrate, ChooseComp, PersonAction, AnimalAction };

struct ParamDef {
    std::string name;  // file key, or "Action[3]" / "AnimalAction[0]" for list entries
    Section section = Section::Basic;
    bool isInt = false;
    double def = 0;                   // built-in default
    double lo = 0, hi = 0;            // search bounds
    double validLo = 0, validHi = 0;  // values the library can use sensibly
    bool integration = false;         // read while integrating a frame (else by choose, similar, compare)
    bool tunable = true;              // class counts are never tuned
    int listIndex = -1;               // place in its action list
};

const char* SectionName(Section s);

// Every scalar key of the three scalar sections, in file order.
const std::vector<ParamDef>& ScalarTable();
// Built-in action confidence lists (as many entries as the default class counts).
std::vector<double> DefaultActionList();
std::vector<double> DefaultAnimalActionList();

// A value as the file holds it: integers as integers, floats in the
// shortest text that reads back to the same float.
std::string ValueText(const ParamDef& p, double v);
// v brought onto the parameter's grid: integers rounded, floats to four
// significant digits and float precision.
double Quantize(const ParamDef& p, double v);

// A configuration file split around its numeric values, so that complete
// files can be rendered from value vectors (from any thread).
class ConfigTemplate {
public:
    // Parses a plain configuration file. Throws InputError when it cannot
    // be read or lacks a section or key (the library would then ignore it).
    void LoadFile(const std::string& path);
    // The built-in defaults (the shipped starting file).
    void LoadDefaults();

    // Scalar rows plus the start file's action list entries.
    const std::vector<ParamDef>& Params() const { return mParams; }
    // The start file's values, in Params() order.
    const std::vector<double>& StartValues() const { return mStart; }
    int Find(const std::string& name) const;
    std::string Render(const std::vector<double>& values) const;
    const std::string& Source() const { return mSource; }

private:
    void Parse(const std::string& text, const std::string& source);

    std::string mSource;
    std::vector<ParamDef> mParams;
    std::vector<double> mStart;
    std::vector<std::string> mPieces;  // mPieces.size() == mParams.size() + 1
    std::vector<int> mOrder;           // param index at each gap between pieces
};

// The parameters a search may change: every tunable one, or the items of
// selection ("a,b=lo:hi,c" or "@FILE" with one item a line, # comments). An item
// "+name" or "name=lo:hi" added to the default set widens it; plain names
// narrow it to the names given. Throws InputError for unknown names, class
// counts and ranges outside a parameter's valid values.
std::vector<int> SelectParams(const ConfigTemplate& tpl, const std::string& selection, std::vector<ParamDef>& defs);

}  // namespace tune

#endif
