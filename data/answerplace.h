#pragma once

#include <QString>

// Where a statement stands in the questionnaire: the key of its section ("s1" … "s9"), the
// place of its item on the section's page and its own place in the item, both from 1. The
// stored answers of a result are the places of its ticked statements.
struct AnswerPlace {
    QString section;
    int item = 0;
    int option = 0;

    friend bool operator==(const AnswerPlace&, const AnswerPlace&) = default;
};
