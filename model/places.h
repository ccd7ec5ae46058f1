#pragma once

#include "data/answerplace.h"
#include "model/scoring.h"

#include <optional>
#include <vector>

// The ticks of a questionnaire as the places of its ticked statements, in page order.
std::vector<AnswerPlace> tickedPlaces(const QuestionnaireCatalogue& catalogue, const Ticks& ticks);
// The ticks that the places stand for; none when a place is not in the catalogue.
std::optional<Ticks> ticksAt(const QuestionnaireCatalogue& catalogue, const std::vector<AnswerPlace>& places);
