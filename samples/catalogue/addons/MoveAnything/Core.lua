-- MoveAnything: sample add-on of the Veltro catalogue.
local addonName, ns = ...
MoveAnythingDB = MoveAnythingDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("MoveAnything loaded") end)
