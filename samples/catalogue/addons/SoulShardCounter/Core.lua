-- SoulShardCounter: sample add-on of the Veltro catalogue.
local addonName, ns = ...
SoulShardCounterDB = SoulShardCounterDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("SoulShardCounter loaded") end)
