/*
 * Gives components without work per tick an empty default Update.
 */
#include "actors/ActorComponent.h"

void ActorComponent::Update(const GameTimerDelta&) {}
