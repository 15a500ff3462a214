#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// The benchmark's figures as a Markdown table, each row beside the target it is held to
// and whether the measured cells meet it. Rows without a target only inform.
class FigureTable
{
public:
    explicit FigureTable (std::vector<std::string> columnNames) : columns (std::move (columnNames)) {}

    void Add (std::string figure, std::vector<std::string> cells, std::string target = {},
              std::optional<bool> met = std::nullopt)
    {
        rows.push_back ({ std::move (figure), std::move (cells), std::move (target), met });
    }

    void Print (std::ostream& out) const
    {
        out << "| Figure";
        for (const auto& column : columns)
            out << " | " << column;
        out << " | Target | |\n|---";
        for (std::size_t i = 0; i < columns.size(); ++i)
            out << "|---:";
        out << "|---:|---|\n";

        for (const auto& row : rows)
        {
            out << "| " << row.figure;
            for (std::size_t i = 0; i < columns.size(); ++i)
                out << " | " << (i < row.cells.size() ? row.cells[i] : std::string());
            out << " | " << row.target << " | " << (row.met ? (*row.met ? "met" : "**missed**") : "") << " |\n";
        }
    }

    // The figures whose target was missed.
    std::vector<std::string> Missed() const
    {
        std::vector<std::string> missed;
        for (const auto& row : rows)
            if (row.met.has_value() && ! *row.met)
                missed.push_back (row.figure);
        return missed;
    }

    // The table after a blank line, then a line for each missed target.
    void PrintWithMisses (std::ostream& out) const
    {
        out << "\n";
        Print (out);
        for (const auto& figure : Missed())
            out << "Target missed: " << figure << "\n";
    }

    // A program's one count option ("--name N", N at least 1), or the fallback without it;
    // nothing (after the usage on stderr) for any other argument.
    static std::optional<int> CountOption (int argc, char** argv, const std::string& name, int fallback)
    {
        int count = fallback;
        for (int i = 1; i < argc; ++i)
        {
            if (argv[i] == name && i + 1 < argc && (count = std::atoi (argv[++i])) >= 1)
                continue;
            std::fprintf (stderr, "usage: %s [%s N]\n", argv[0], name.c_str());
            return std::nullopt;
        }
        return count;
    }

    static std::string Format (double value, const char* unit, int decimals = 1)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f%s", decimals, value, unit);
        return text;
    }

private:
    struct Row
    {
        std::string figure;
        std::vector<std::string> cells;
        std::string target;
        std::optional<bool> met;
    };

    std::vector<std::string> columns;
    std::vector<Row> rows;
};
