-- HunterPets: sample add-on of the Veltro catalogue.
local addonName, ns = ...
HunterPetsDB = HunterPetsDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("HunterPets loaded") end)
