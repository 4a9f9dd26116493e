#pragma once
#include <stdexcept>
#include <string>

// Every failure the program reports to the user is one of these; the text is
// exactly what the error report shows.
class OrbelinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An arithmetic fault of the extended-precision computation; underflow is none.
enum class Fault { DivisionByZero, InvalidOperation, Overflow };

class ArithmeticFault : public OrbelinError {
public:
    explicit ArithmeticFault(Fault f) : OrbelinError(FaultMessage(f)), fault(f) {}
    static const char* FaultMessage(Fault f) {
        switch (f) {
        case Fault::DivisionByZero: return "Floating point division by zero";
        case Fault::InvalidOperation: return "Invalid floating point operation";
        case Fault::Overflow: return "Floating point overflow";
        }
        return "Invalid floating point operation";
    }
    Fault fault;
};

// A file operation failed after the file was opened (or could not be created):
// "File not found", "File access denied", "Read beyond end of file",
// "Disk full" or "I/O error %d".
class IoError : public OrbelinError {
public:
    using OrbelinError::OrbelinError;

    // What was being done with the file when it failed.
    enum class Action { Opening, Saving };
    // Names the file and the action; the first one named stays, as it is the
    // file closest to the failure (a start file written by Open, say).
    void Concerns(const std::string& file, Action what) {
        if (!fileName.empty()) return;
        fileName = file;
        action = what;
    }

    std::string fileName; // the failing file's full name; empty when not known
    Action action = Action::Opening;
};

// Typed text that is not a number: "'%s' is not a valid floating point value"
// or "'%s' is not a valid integer value".
class ConversionError : public OrbelinError {
public:
    using OrbelinError::OrbelinError;
};
