#pragma once

#include "fonts/Font.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace vantyr {

// A family as the library shows it: a name and its faces in the order of whoever built it.
struct FontFamily {
    QString name;
    QList<Font> members;

    // How the weight of a family can be chosen on its card.
    struct WeightControl {
        // A slider on one axis of the variable member.
        struct Continuous {
            qint64 min = 0;
            qint64 max = 0;
            qint64 step = 1;
            VariationAxis axis;
            bool operator==(const Continuous&) const = default;
        };
        // A choice among the distinct weights of the upright members, thinnest first.
        struct Discrete {
            QList<FontWeight> weights;
            bool operator==(const Discrete&) const = default;
        };
        struct None {
            bool operator==(const None&) const = default;
        };

        std::variant<Continuous, Discrete, None> value = None{};

        static WeightControl continuous(qint64 min, qint64 max, qint64 step, VariationAxis axis)
        {
            return WeightControl{Continuous{min, max, step, std::move(axis)}};
        }
        static WeightControl discrete(QList<FontWeight> weights)
        {
            return WeightControl{Discrete{std::move(weights)}};
        }
        static WeightControl none() { return WeightControl{None{}}; }

        const Continuous* asContinuous() const { return std::get_if<Continuous>(&value); }
        const Discrete* asDiscrete() const { return std::get_if<Discrete>(&value); }
        bool isNone() const { return std::holds_alternative<None>(value); }

        bool operator==(const WeightControl&) const = default;
    };

    QString id() const { return name; }
    // Same name and, position by position, the same faces (by Font identity).
    bool operator==(const FontFamily&) const = default;

    // The face that stands for the family: the upright regular, else any regular, else the
    // middle member; among several regulars the one nearest to the normal width (the first of
    // them in member order). A placeholder for a family without members.
    Font representativeFont() const;
    // The member representativeFont() copies, without the copy; nullptr for no members.
    const Font* representativeMember() const;
    // The first member with a usable axis, preferring an upright one.
    std::optional<Font> variableMember() const;
    WeightControl weightControl() const;
};

} // namespace vantyr
